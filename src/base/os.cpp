/*
 * Passes each call straight to the system function, adding a NUL check where a path comes in. Code
 * reaches these methods through os(), which reads one process-wide atomic pointer on every call
 * and falls back to a single real Os while that pointer is null. ScopedOs swaps the pointer and
 * puts the old value back, so a replacement takes effect for all threads at once.
 */
#include "base/os.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace vexmar {

namespace {

bool holds_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

// Sets errno as a failed system call would, so callers handle a refused path through their usual
// error branch.
int refuse_nul() {
  errno = EINVAL;
  return -1;
}

// Built on first use, so it is ready even if another file's static initializer calls os().
Os& system_os() {
  static Os real;
  return real;
}

std::atomic<Os*> current{nullptr};

}  // namespace

int Os::open(const std::string& path, int flags, mode_t mode) {
  if (holds_nul(path)) return refuse_nul();
  return ::open(path.c_str(), flags, mode);
}

ssize_t Os::read(int fd, void* data, size_t size) { return ::read(fd, data, size); }

ssize_t Os::pread(int fd, void* data, size_t size, off_t offset) { return ::pread(fd, data, size, offset); }

off_t Os::lseek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }

ssize_t Os::write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }

ssize_t Os::pwrite(int fd, const void* data, size_t size, off_t offset) {
  return ::pwrite(fd, data, size, offset);
}

int Os::fsync(int fd) { return ::fsync(fd); }

int Os::sync_file_range(int fd, off_t offset, off_t size, unsigned int flags) {
  return ::sync_file_range(fd, offset, size, flags);
}

int Os::fallocate(int fd, int mode, off_t offset, off_t size) { return ::fallocate(fd, mode, offset, size); }

int Os::close(int fd) { return ::close(fd); }

void Os::close_in_background(int fd) {
  try {
    // The lambda copies fd because the detached thread can outlive this call. Nobody learns the
    // result of this close.
    std::thread([fd] { ::close(fd); }).detach();
  } catch (...) {
    ::close(fd);  // no thread to be had: the caller waits after all
  }
}

int Os::rename(const std::string& from, const std::string& to) {
  if (holds_nul(from) || holds_nul(to)) return refuse_nul();
  return std::rename(from.c_str(), to.c_str());
}

int Os::unlink(const std::string& path) {
  if (holds_nul(path)) return refuse_nul();
  return ::unlink(path.c_str());
}

int Os::lstat(const std::string& path, struct stat* info) {
  if (holds_nul(path)) return refuse_nul();
  return ::lstat(path.c_str(), info);
}

int Os::fstat(int fd, struct stat* info) { return ::fstat(fd, info); }

int Os::readlink(const std::string& path, std::string& target) {
  if (holds_nul(path)) return refuse_nul();
  target.resize(256);
  for (;;) {
    // readlink adds no terminator and cuts a long text silently, so only a length below the buffer
    // size proves the text is whole: 255 bytes fit in 256, while exactly 256 lead to another read
    // with 512.
    ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return -1;
    if (static_cast<size_t>(length) < target.size()) {
      target.resize(static_cast<size_t>(length));
      return 0;
    }
    target.resize(target.size() * 2);  // the link may have been cut short: read it again
  }
}

int Os::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }

int Os::fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }

int Os::ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }

int Os::flock(int fd, int operation) { return ::flock(fd, operation); }

int Os::kill(pid_t pid, int signal) { return ::kill(pid, signal); }

int Os::list_folder(const std::string& path, std::vector<std::string>& names) {
  if (holds_nul(path)) return refuse_nul();
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return -1;
  names.clear();
  // readdir answers null both at the end and on failure; only errno tells them apart, so it must
  // start at 0.
  errno = 0;
  while (dirent* entry = ::readdir(folder)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  }
  // Saved before closedir, which may overwrite errno. After a failed read, names holds the entries
  // found so far.
  int error = errno;
  ::closedir(folder);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return 0;
}

Os& os() {
  Os* stand_in = current.load(std::memory_order_acquire);
  return stand_in != nullptr ? *stand_in : system_os();
}

ScopedOs::ScopedOs(Os& stand_in) : previous_(current.exchange(&stand_in, std::memory_order_acq_rel)) {}

ScopedOs::~ScopedOs() { current.store(previous_, std::memory_order_release); }

}  // namespace vexmar
