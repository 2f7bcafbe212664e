// A stand-in for the operating system's file calls (see base/os.h): it passes every call on to
// the system, records the ones whose order matters, and fails the ones a test picks.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/os.h"

namespace vexmar::test_support {

class FakeOs : public Os {
 public:
  // errno to fail an open of this path with, or 0 to let it through.
  std::function<int(const std::string& path)> open_error;
  // A byte of every file no read gets past, as on a bad sector, or -1 for none: a read that
  // would reach it comes back short before it, and one that starts at it fails with
  // `read_error`. Reads beyond it succeed.
  off_t bad_byte = -1;
  int read_error = EIO;
  // errno every write fails with, or 0.
  int write_error = 0;
  // Whether the file at this path sits on a full disk: a write that would make it longer, or a
  // reservation of space beyond its end, fails with ENOSPC.
  std::function<bool(const std::string& path)> full;
  // Whether reserving space fails as on a file system that cannot (EOPNOTSUPP).
  bool fallocate_unsupported = false;
  // The most bytes one write takes, and whether every other write is interrupted first: the
  // writer must go on until all bytes are written.
  size_t write_piece = SIZE_MAX;
  bool interrupt_writes = false;
  // errno every fsync of a file fails with, or 0.
  int fsync_error = 0;
  // "fsync {path}", "write back {path} {offset}+{size}", "rename {from} -> {to}" and "close in
  // background {path}", in call order.
  std::vector<std::string> calls;

  int open(const std::string& path, int flags, mode_t mode) override {
    if (int error = open_error ? open_error(path) : 0) {
      errno = error;
      return -1;
    }
    int fd = Os::open(path, flags, mode);
    if (fd >= 0) paths_[fd] = path;
    return fd;
  }
  ssize_t read(int fd, void* data, size_t size) override {
    off_t at = Os::lseek(fd, 0, SEEK_CUR);
    if (at >= 0 && !before_bad_byte(at, size)) return -1;
    return Os::read(fd, data, size);
  }
  ssize_t pread(int fd, void* data, size_t size, off_t offset) override {
    if (!before_bad_byte(offset, size)) return -1;
    return Os::pread(fd, data, size, offset);
  }
  ssize_t write(int fd, const void* data, size_t size) override {
    if (write_error != 0) {
      errno = write_error;
      return -1;
    }
    if (interrupt_writes && (interrupted_ = !interrupted_)) {
      errno = EINTR;
      return -1;
    }
    size = std::min(size, write_piece);
    if (grows_full_file(fd, kAtPosition, size)) return -1;
    return Os::write(fd, data, size);
  }
  ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) override {
    if (write_error != 0) {
      errno = write_error;
      return -1;
    }
    if (grows_full_file(fd, offset, size)) return -1;
    return Os::pwrite(fd, data, size, offset);
  }
  int fallocate(int fd, int mode, off_t offset, off_t size) override {
    if (fallocate_unsupported) {
      errno = EOPNOTSUPP;
      return -1;
    }
    if (grows_full_file(fd, offset, static_cast<size_t>(size))) return -1;
    return Os::fallocate(fd, mode, offset, size);
  }
  int sync_file_range(int fd, off_t offset, off_t size, unsigned int flags) override {
    calls.push_back("write back " + paths_[fd] + " " + std::to_string(offset) + "+" + std::to_string(size));
    return Os::sync_file_range(fd, offset, size, flags);
  }
  // Closes at once, so no thread outlives the test.
  void close_in_background(int fd) override {
    calls.push_back("close in background " + paths_[fd]);
    Os::close(fd);
  }
  int fsync(int fd) override {
    calls.push_back("fsync " + paths_[fd]);
    if (fsync_error != 0) {
      errno = fsync_error;
      return -1;
    }
    return Os::fsync(fd);
  }
  int rename(const std::string& from, const std::string& to) override {
    calls.push_back("rename " + from + " -> " + to);
    return Os::rename(from, to);
  }

 private:
  // Cuts a read at `offset` short of the bad byte; false (errno set) when it starts there.
  bool before_bad_byte(off_t offset, size_t& size) const {
    if (bad_byte < 0 || offset > bad_byte || static_cast<uint64_t>(bad_byte - offset) >= size) return true;
    if (offset == bad_byte) {
      errno = read_error;
      return false;
    }
    size = static_cast<size_t>(bad_byte - offset);
    return true;
  }

  static constexpr off_t kAtPosition = -1;  // a write at the file's own position

  bool grows_full_file(int fd, off_t offset, size_t size) {
    struct stat info {};
    if (!full || !full(paths_[fd]) || ::fstat(fd, &info) != 0) return false;
    if (offset == kAtPosition) offset = ::lseek(fd, 0, SEEK_CUR);
    if (offset + static_cast<off_t>(size) <= info.st_size) return false;
    errno = ENOSPC;
    return true;
  }

  std::map<int, std::string> paths_;
  bool interrupted_ = false;
};

}  // namespace vexmar::test_support
