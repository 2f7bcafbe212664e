#include "parse/containers/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/os.h"
#include "base/os_error.h"
#include "parse/parse_errors.h"

namespace vexmar::parse {
namespace {

constexpr size_t kChunkBytes = size_t{256} * 1024;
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
  if (fstat(fd, &info) != 0) {
    int code = errno;
    ::close(fd);
    return io_error(code);
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    return io_error(EISDIR);
  }
  if (info.st_size < kSmallestZip) {
    ::close(fd);
    return fail(errors::too_short_for_zip());
  }
  int zip_code = 0;
  errno = 0;
  zip* archive = zip_fdopen(fd, 0, &zip_code);
  if (archive == nullptr) {
    int system_code = errno;
    ::close(fd);
    return open_error(zip_code, system_code);
  }
  return ZipArchive(archive);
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

  zip_file_t* file = zip_fopen_index(archive_.get(), index, 0);
  if (file == nullptr) return fail(errors::zip_error(zip_strerror(archive_.get())));
  std::unique_ptr<char[]> buffer(new char[kChunkBytes]);
  uint64_t total = 0;
  Status outcome = ok_status();
  for (;;) {
    zip_int64_t got = zip_fread(file, buffer.get(), kChunkBytes);
    if (got < 0) {
      outcome = fail(errors::zip_error(zip_file_strerror(file)));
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
