// The thin seam between the program and the operating system's file calls. Every file the
// engine opens, reads or creates, and every file the program replaces, goes through `os()`, so a
// test can stand in for the system and make one call fail (see ScopedOs).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vexmar {

// Each call answers as the system call of its name: -1 (or a negative count) with errno set on
// failure. A path holding a NUL character fails with EINVAL before the system sees it: the
// system would read the path only up to the NUL, a different file.
class Os {
 public:
  virtual ~Os() = default;

  virtual int open(const std::string& path, int flags, mode_t mode = 0);
  virtual ssize_t read(int fd, void* data, size_t size);
  virtual ssize_t pread(int fd, void* data, size_t size, off_t offset);
  virtual off_t lseek(int fd, off_t offset, int whence);
  virtual ssize_t write(int fd, const void* data, size_t size);
  virtual ssize_t pwrite(int fd, const void* data, size_t size, off_t offset);
  virtual int fsync(int fd);
  // Starts writing a range of the file to disk without waiting for it.
  virtual int sync_file_range(int fd, off_t offset, off_t size, unsigned int flags);
  virtual int fallocate(int fd, int mode, off_t offset, off_t size);
  virtual int close(int fd);
  // Closes `fd` on a thread of its own. The last close of a file no longer linked frees its
  // blocks, which for a big file takes a while that the caller need not wait for; the process
  // ending closes it as well, so nothing is left behind.
  virtual void close_in_background(int fd);
  virtual int rename(const std::string& from, const std::string& to);
  virtual int unlink(const std::string& path);
  virtual int lstat(const std::string& path, struct stat* info);
  virtual int fstat(int fd, struct stat* info);
  // The text of the symbolic link at `path` into `target`.
  virtual int readlink(const std::string& path, std::string& target);
  virtual int fchmod(int fd, mode_t mode);
  virtual int fchown(int fd, uid_t owner, gid_t group);
  virtual int ftruncate(int fd, off_t length);
  virtual int flock(int fd, int operation);
  virtual int kill(pid_t pid, int signal);
  // The names in the folder at `path`, "." and ".." left out.
  virtual int list_folder(const std::string& path, std::vector<std::string>& names);
};

// The seam in use: the real system unless a test has put a stand-in in its place.
Os& os();

// Puts `stand_in` in place of the system until the end of the scope. For tests, which set it
// up before the code under test starts any thread.
class ScopedOs {
 public:
  explicit ScopedOs(Os& stand_in);
  ~ScopedOs();
  ScopedOs(const ScopedOs&) = delete;
  ScopedOs& operator=(const ScopedOs&) = delete;

 private:
  Os* previous_;
};

}  // namespace vexmar
