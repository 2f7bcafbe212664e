// A stand-in for the operating system's file calls (see base/os.h): it passes every call on to
// the system, records the ones whose order matters, and fails the ones a test picks.
#pragma once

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
  // The most bytes one write takes, and whether every other write is interrupted first: the
  // writer must go on until all bytes are written.
  size_t write_piece = SIZE_MAX;
  bool interrupt_writes = false;
  // errno every fsync of a file fails with, or 0.
  int fsync_error = 0;
  // "fsync {path}" and "rename {from} -> {to}", in call order.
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
    return Os::write(fd, data, std::min(size, write_piece));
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

  std::map<int, std::string> paths_;
  bool interrupted_ = false;
};

}  // namespace vexmar::test_support
