#include "parse/file_read.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace vexmar::parse {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

// Large buffers are filled once and scanned linearly; huge pages cut the page-fault cost of
// first touching them, which otherwise rivals the copy itself.
void advise_huge_pages(char* data, size_t size) {
#ifdef MADV_HUGEPAGE
  if (size < 4 * kHugePage) return;
  uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace

ByteBuffer ByteBuffer::allocate(size_t size) {
  ByteBuffer buffer;
  char* data = static_cast<char*>(std::malloc(size == 0 ? 1 : size));
  if (data == nullptr) return buffer;
  advise_huge_pages(data, size);
  buffer.data_.reset(data);
  buffer.size_ = size;
  return buffer;
}

bool ByteBuffer::grow(size_t size) {
  char* data = static_cast<char*>(std::realloc(data_.get(), size == 0 ? 1 : size));
  if (data == nullptr) return false;
  (void)data_.release();
  data_.reset(data);
  size_ = size;
  return true;
}

FileRead read_whole_file(const std::string& path) {
  FileRead outcome;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    outcome.error = errno;
    return outcome;
  }
  struct stat info {};
  size_t expected = 0;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    expected = static_cast<size_t>(info.st_size);
  }
  // One byte more than the reported size lets the end be seen without a second grow; files
  // that report no size (pipes, /proc) grow as they are read.
  ByteBuffer buffer = ByteBuffer::allocate(expected + 1);
  if (!buffer.allocated()) {
    ::close(fd);
    outcome.error = ENOMEM;
    return outcome;
  }
  size_t used = 0;
  while (true) {
    if (used == buffer.size() && !buffer.grow(buffer.size() * 2 + 4096)) {
      ::close(fd);
      outcome.error = ENOMEM;
      return outcome;
    }
    ssize_t n = ::read(fd, buffer.data() + used, buffer.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      outcome.error = errno;
      ::close(fd);
      return outcome;
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  ::close(fd);
  buffer.shrink(used);
  outcome.bytes = std::move(buffer);
  return outcome;
}

}  // namespace vexmar::parse
