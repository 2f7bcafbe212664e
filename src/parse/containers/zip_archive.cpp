#include "parse/containers/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "base/os.h"
#include "base/os_error.h"
#include "parse/parse_errors.h"

namespace vexmar::parse {
namespace {

constexpr size_t kChunkBytes = size_t{256} * 1024;
// libzip reads the central directory an entry header at a time and compressed data a few
// kilobytes at a time: small reads are served from one larger read of the file.
constexpr size_t kReadAheadBytes = size_t{256} * 1024;
// The end-of-central-directory record alone takes 22 bytes: nothing shorter can be a ZIP.
constexpr off_t kSmallestZip = 22;
// Deflate reaches about 1000:1 on degenerate input while real sheet XML stays near 10:1, so a
// big entry far beyond that ratio is a bomb, whatever its header claims.
constexpr uint64_t kRatioCheckFrom = 64ull << 20;
constexpr uint64_t kMaxRatio = 250;

Failure io_error(int code) { return fail(errors::io_error(os_error_text(code))); }

Failure open_error(int zip_code, int system_code) {
  switch (zip_code) {
    case ZIP_ER_NOZIP:
      return fail(errors::not_a_zip_archive());
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_OPEN:
      if (system_code != 0) return io_error(system_code);
      break;
    default:
      break;
  }
  zip_error_t error;
  zip_error_init_with_code(&error, zip_code);
  std::string text = errors::invalid_zip_archive(zip_error_strerror(&error));
  zip_error_fini(&error);
  return fail(text);
}

// The archive's file, read for libzip through the OS seam at the positions it asks for.
struct FileSource {
  FileSource(int fd, off_t size, std::shared_ptr<int> read_error)
      : fd(fd), size(static_cast<uint64_t>(size)), read_error(std::move(read_error)) {
    zip_error_init(&error);
  }
  ~FileSource() { zip_error_fini(&error); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  int fd;
  uint64_t size;
  uint64_t offset = 0;
  zip_error_t error;
  std::unique_ptr<char[]> ahead = std::make_unique<char[]>(kReadAheadBytes);
  uint64_t ahead_at = 0;  // the file offset of ahead[0]
  size_t ahead_bytes = 0;
  // The errno of the last failed read, shared with the archive: libzip words a failed read of
  // an entry as "Premature end of file", without the system's error.
  std::shared_ptr<int> read_error;
};

// Reads `size` bytes at `at` through the OS seam, fewer only at the end of the file; -1 with
// errno set when a read fails.
ssize_t pread_fully(int fd, char* data, size_t size, uint64_t at) {
  size_t filled = 0;
  while (filled < size) {
    ssize_t got = os().pread(fd, data + filled, size - filled, static_cast<off_t>(at + filled));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    filled += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(filled);
}

zip_int64_t read_file_source(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* source = static_cast<FileSource*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      source->offset = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // libzip takes a short read for the end of the file: fill the request, so that a read
      // failing partway answers its error, not "Premature end of file".
      char* out = static_cast<char*>(data);
      size_t wanted = static_cast<size_t>(std::min<zip_uint64_t>(length, SSIZE_MAX));
      size_t filled = 0;
      while (filled < wanted) {
        uint64_t at = source->offset + filled;
        if (at < source->ahead_at || at >= source->ahead_at + source->ahead_bytes) {
          ssize_t got = -1;
          if (wanted - filled < kReadAheadBytes)
            got = pread_fully(source->fd, source->ahead.get(), kReadAheadBytes, at);
          if (got < 0) {
            // A large request, or a read ahead that failed beyond the request: read just the
            // request.
            source->ahead_bytes = 0;
            got = pread_fully(source->fd, out + filled, wanted - filled, at);
            if (got < 0) {
              *source->read_error = errno;
              zip_error_set(&source->error, ZIP_ER_READ, errno);
              return -1;
            }
            filled += static_cast<size_t>(got);
            break;
          }
          source->ahead_at = at;
          source->ahead_bytes = static_cast<size_t>(got);
          if (got == 0) break;
        }
        size_t from_ahead = std::min<uint64_t>(wanted - filled, source->ahead_at + source->ahead_bytes - at);
        std::memcpy(out + filled, source->ahead.get() + (at - source->ahead_at), from_ahead);
        filled += from_ahead;
      }
      source->offset += filled;
      return static_cast<zip_int64_t>(filled);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      zip_stat_t* info = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source->error);
      if (info == nullptr) return -1;
      zip_stat_init(info);
      info->size = source->size;
      info->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
      os().close(source->fd);
      delete source;
      return 0;
    case ZIP_SOURCE_SEEK: {
      zip_int64_t to =
          zip_source_seek_compute_offset(source->offset, source->size, data, length, &source->error);
      if (to < 0) return -1;
      source->offset = static_cast<uint64_t>(to);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(source->offset);
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_SEEKABLE;
    default:
      zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

Failure too_large(const char* name, uint64_t max_bytes) {
  return fail(errors::entry_inflates_beyond(name ? name : "?", max_bytes));
}

Failure too_compressed(const char* name) {
  return fail(errors::entry_is_compression_bomb(name ? name : "?"));
}

}  // namespace

bool has_compound_file_signature(std::string_view head) {
  static constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  return head.size() >= 8 && std::memcmp(head.data(), kSignature, 8) == 0;
}

void ZipArchive::Closer::operator()(zip* archive) const { zip_discard(archive); }

ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

Result<ZipArchive> ZipArchive::open(const std::string& path) {
  int fd = os().open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return io_error(errno);
  struct stat info {};
  if (os().fstat(fd, &info) != 0) {
    int code = errno;
    os().close(fd);
    return io_error(code);
  }
  if (S_ISDIR(info.st_mode)) {
    os().close(fd);
    return io_error(EISDIR);
  }
  if (info.st_size < kSmallestZip) {
    os().close(fd);
    return fail(errors::too_short_for_zip());
  }
  zip_error_t error;
  zip_error_init(&error);
  auto read_error = std::make_shared<int>(0);
  zip_source_t* source =
      zip_source_function_create(read_file_source, new FileSource(fd, info.st_size, read_error), &error);
  if (source == nullptr) {
    // libzip made no source, so the callback that frees the state never runs.
    os().close(fd);
    zip_error_fini(&error);
    return fail(errors::zip_error(zip_error_strerror(&error)));
  }
  zip* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    zip_source_free(source);
    Failure failure = open_error(zip_error_code_zip(&error), zip_error_code_system(&error));
    zip_error_fini(&error);
    return failure;
  }
  zip_error_fini(&error);
  ZipArchive opened(archive, std::move(read_error));
  if (std::optional<std::string> name = opened.duplicate_name()) return fail(errors::duplicate_entry(*name));
  return opened;
}

std::optional<std::string> ZipArchive::duplicate_name() const {
  zip_int64_t count = zip_get_num_entries(archive_.get(), 0);
  std::unordered_set<std::string_view> names;
  names.reserve(static_cast<size_t>(std::max<zip_int64_t>(count, 0)));
  for (zip_int64_t index = 0; index < count; ++index) {
    // Names as decoded, as every reader compares them: two spellings of one name are one entry.
    const char* name = zip_get_name(archive_.get(), static_cast<zip_uint64_t>(index), 0);
    if (name != nullptr && !names.insert(name).second) return std::string(name);
  }
  return std::nullopt;
}

std::optional<uint64_t> ZipArchive::find(std::string_view name) const {
  std::string key(name);
  zip_int64_t index = zip_name_locate(archive_.get(), key.c_str(), 0);
  if (index < 0) index = zip_name_locate(archive_.get(), key.c_str(), ZIP_FL_NOCASE);
  if (index < 0) return std::nullopt;
  return static_cast<uint64_t>(index);
}

std::optional<uint64_t> ZipArchive::compressed_size(uint64_t index) const {
  zip_stat_t info;
  zip_stat_init(&info);
  if (zip_stat_index(archive_.get(), index, 0, &info) != 0 || !(info.valid & ZIP_STAT_COMP_SIZE))
    return std::nullopt;
  return info.comp_size;
}

std::optional<uint64_t> ZipArchive::size(uint64_t index) const {
  zip_stat_t info;
  zip_stat_init(&info);
  if (zip_stat_index(archive_.get(), index, 0, &info) != 0 || !(info.valid & ZIP_STAT_SIZE))
    return std::nullopt;
  return info.size;
}

Result<std::string> ZipArchive::read(uint64_t index, uint64_t max_bytes) const {
  std::string bytes;
  zip_stat_t info;
  zip_stat_init(&info);
  // Reserve what the entry claims, but never more than the bound: a forged size must not
  // make us allocate.
  if (zip_stat_index(archive_.get(), index, 0, &info) == 0 && (info.valid & ZIP_STAT_SIZE) &&
      info.size <= max_bytes) {
    bytes.reserve(info.size);
  }
  Status streamed = stream(
      index,
      [&bytes](std::string_view chunk) {
        bytes.append(chunk);
        return ok_status();
      },
      max_bytes);
  if (!streamed) return streamed.failure();
  return bytes;
}

// A failed read of the file answers the system's text, as a failed open does; anything else
// that stops an entry is libzip's to word.
Failure ZipArchive::entry_error(zip_error_t* error) const {
  if (*read_error_ != 0) return io_error(*read_error_);
  return fail(errors::zip_error(zip_error_strerror(error)));
}

Status ZipArchive::stream(uint64_t index, const ChunkSink& sink, uint64_t max_bytes) const {
  zip_stat_t info;
  zip_stat_init(&info);
  if (zip_stat_index(archive_.get(), index, 0, &info) != 0) {
    return fail(errors::zip_error(zip_strerror(archive_.get())));
  }
  if ((info.valid & ZIP_STAT_SIZE) && info.size > max_bytes) return too_large(info.name, max_bytes);
  uint64_t ratio_limit = UINT64_MAX;
  if ((info.valid & ZIP_STAT_COMP_SIZE) && info.comp_size < UINT64_MAX / kMaxRatio) {
    ratio_limit = std::max(kRatioCheckFrom, info.comp_size * kMaxRatio);
  }
  if ((info.valid & ZIP_STAT_SIZE) && info.size > ratio_limit) return too_compressed(info.name);

  *read_error_ = 0;
  zip_file_t* file = zip_fopen_index(archive_.get(), index, 0);
  if (file == nullptr) return entry_error(zip_get_error(archive_.get()));
  std::unique_ptr<char[]> buffer(new char[kChunkBytes]);
  uint64_t total = 0;
  Status outcome = ok_status();
  for (;;) {
    zip_int64_t got = zip_fread(file, buffer.get(), kChunkBytes);
    if (got < 0) {
      outcome = entry_error(zip_file_get_error(file));
      break;
    }
    if (got == 0) break;
    total += static_cast<uint64_t>(got);
    // The header's size is only a claim: count what actually comes out.
    if (total > max_bytes) {
      outcome = too_large(info.name, max_bytes);
      break;
    }
    if (total > ratio_limit) {
      outcome = too_compressed(info.name);
      break;
    }
    outcome = sink(std::string_view(buffer.get(), static_cast<size_t>(got)));
    if (!outcome) break;
  }
  zip_fclose(file);
  return outcome;
}

}  // namespace vexmar::parse
