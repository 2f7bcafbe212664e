#include "parse/text/file_read.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/concurrency.h"
#include "base/os.h"

namespace vexmar::parse {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kMapThreshold = 8 * kHugePage;

size_t round_up(size_t size, size_t unit) { return (size + unit - 1) / unit * unit; }

// Maps `length` bytes (a multiple of kHugePage) starting on a huge-page boundary, which
// lets the kernel use transparent huge pages where it has them to spare. Asking for them
// outright (MADV_HUGEPAGE) made reads stall for seconds on a busy machine while the kernel
// reclaimed memory to assemble them.
char* map_aligned(size_t length) {
  void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  uintptr_t begin = reinterpret_cast<uintptr_t>(raw);
  uintptr_t aligned = round_up(begin, kHugePage);
  if (aligned > begin) munmap(raw, aligned - begin);
  uintptr_t tail = aligned + length;
  uintptr_t raw_end = begin + length + kHugePage;
  if (raw_end > tail) munmap(reinterpret_cast<void*>(tail), raw_end - tail);
  return reinterpret_cast<char*>(aligned);
}

}  // namespace

ByteBuffer ByteBuffer::allocate(size_t size) {
  ByteBuffer buffer;
  if (size >= kMapThreshold) {
    size_t length = round_up(size, kHugePage);
    buffer.data_ = map_aligned(length);
    buffer.mapped_ = buffer.data_ ? length : 0;
  } else {
    buffer.data_ = static_cast<char*>(std::malloc(size == 0 ? 1 : size));
  }
  if (buffer.data_ != nullptr) buffer.size_ = size;
  return buffer;
}

bool ByteBuffer::grow(size_t size) {
  if (mapped_ == 0 && size < kMapThreshold) {
    char* data = static_cast<char*>(std::realloc(data_, size == 0 ? 1 : size));
    if (data == nullptr) return false;
    data_ = data;
    size_ = size;
    return true;
  }
  if (mapped_ != 0 && size <= mapped_) {
    size_ = size;
    return true;
  }
  ByteBuffer bigger = allocate(size);
  if (!bigger.allocated()) return false;
  std::memcpy(bigger.data_, data_, size_);
  *this = std::move(bigger);
  return true;
}

void ByteBuffer::release() {
  if (data_ == nullptr) return;
  if (mapped_ != 0) {
    munmap(data_, mapped_);
  } else {
    std::free(data_);
  }
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}

void ByteBuffer::take(ByteBuffer& other) {
  data_ = other.data_;
  size_ = other.size_;
  mapped_ = other.mapped_;
  other.data_ = nullptr;
  other.size_ = 0;
  other.mapped_ = 0;
}

namespace {

constexpr size_t kParallelChunk = size_t{16} << 20;
constexpr unsigned kMaxReaders = 8;

// Reads bytes [0, size) of a regular file with several positioned reads at once. Copying
// out of the page cache and first touching the fresh pages both scale with threads, and
// together they are most of the cost of loading a large file. Answers 0, an errno, or -1
// when the file came up short (it shrank while being read).
int read_ranges_in_parallel(int fd, char* data, size_t size) {
  size_t readers = std::min<size_t>({kMaxReaders, worker_count(), size / kParallelChunk});
  if (readers < 2) readers = 1;
  size_t range = round_up((size + readers - 1) / readers, kHugePage);

  std::vector<int> results(readers, 0);
  auto read_range = [&](size_t reader_idx) {
    size_t begin = reader_idx * range;
    size_t end = std::min(size, begin + range);
    while (begin < end) {
      ssize_t n = os().pread(fd, data + begin, end - begin, static_cast<off_t>(begin));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        results[reader_idx] = n < 0 ? errno : -1;
        return;
      }
      begin += static_cast<size_t>(n);
    }
  };
  parallel_for(readers, read_range, readers);

  for (int result : results) {
    if (result > 0) return result;
  }
  for (int result : results) {
    if (result < 0) return -1;
  }
  return 0;
}

}  // namespace

FileRead read_whole_file(const std::string& path) {
  FileRead outcome;
  int fd = os().open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    outcome.error = errno;
    return outcome;
  }
  struct stat info {};
  size_t expected = 0;
  if (os().fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    expected = static_cast<size_t>(info.st_size);
  }
  // One byte more than the reported size lets the end be seen without a second grow; files
  // that report no size (pipes, /proc) grow as they are read.
  ByteBuffer buffer = ByteBuffer::allocate(expected + 1);
  if (!buffer.allocated()) {
    os().close(fd);
    outcome.error = ENOMEM;
    return outcome;
  }
  size_t used = 0;
  if (expected >= 2 * kParallelChunk) {
    int result = read_ranges_in_parallel(fd, buffer.data(), expected);
    if (result > 0) {
      os().close(fd);
      outcome.error = result;
      return outcome;
    }
    // Whole: go on from its end in case the file grew. Short: read it again in order.
    used = result == 0 ? expected : 0;
    if (os().lseek(fd, static_cast<off_t>(used), SEEK_SET) < 0) {
      outcome.error = errno;
      os().close(fd);
      return outcome;
    }
  }
  while (true) {
    if (used == buffer.size() && !buffer.grow(buffer.size() * 2 + 4096)) {
      os().close(fd);
      outcome.error = ENOMEM;
      return outcome;
    }
    ssize_t n = os().read(fd, buffer.data() + used, buffer.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      outcome.error = errno;
      os().close(fd);
      return outcome;
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  os().close(fd);
  buffer.shrink(used);
  outcome.bytes = std::move(buffer);
  return outcome;
}

}  // namespace vexmar::parse
