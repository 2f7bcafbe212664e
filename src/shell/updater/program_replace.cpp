#include "shell/updater/program_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/os_error.h"

namespace vexmar::updater {
namespace {

Failure os_failure(const char* step) { return fail(std::string(step) + ": " + os_error_text(errno)); }

Status write_all(int fd, std::span<const unsigned char> contents) {
  std::size_t written = 0;
  while (written < contents.size()) {
    ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure("write");
    }
    written += static_cast<std::size_t>(n);
  }
  return ok_status();
}

// Fills the open temporary file and gives it the program's permissions.
Status fill_temporary(int fd, mode_t mode, std::span<const unsigned char> contents) {
  if (auto status = write_all(fd, contents); !status) return status;
  if (::fchmod(fd, mode) != 0) return os_failure("chmod");
  if (::fsync(fd) != 0) return os_failure("fsync");
  return ok_status();
}

}  // namespace

Status replace_program(const std::filesystem::path& target, std::span<const unsigned char> contents) {
  std::error_code error;
  std::filesystem::path program = std::filesystem::canonical(target, error);
  if (error) return fail(target.string() + ": " + error.message());
  struct stat info{};
  if (::stat(program.c_str(), &info) != 0) return os_failure(program.c_str());

  std::string temporary = (program.parent_path() / ("." + program.filename().string() + ".update-XXXXXX")).string();
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) return os_failure("create temporary file");
  Status filled = fill_temporary(fd, info.st_mode & 07777, contents);
  bool closed = ::close(fd) == 0;
  if (filled && !closed) filled = os_failure("close");
  if (filled && ::rename(temporary.c_str(), program.c_str()) != 0) filled = os_failure("rename");
  if (!filled) {
    ::unlink(temporary.c_str());
    return filled;
  }
  // Make the rename itself durable.
  int folder = ::open(program.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return ok_status();
}

}  // namespace vexmar::updater
