/*
 * Runs a replacement as a chain in which the first failing step decides the answer: later steps
 * are skipped, except that the descriptor is still closed and the temporary file unlinked. Errors
 * after the rename go unreported, since the target is already replaced.
 */
#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace vexmar {

int write_fully(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A partial write moves on: 4 of 10 bytes written leaves 6 to send from data + 4.
    data += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

namespace {

// Fills the open temporary file, gives it its permission bits and flushes it.
std::optional<ReplaceFailure> fill_temporary(int fd, std::string_view contents,
                                             const ReplaceOptions& options) {
  if (int error = write_fully(fd, contents.data(), contents.size())) return ReplaceFailure{"write", error};
  // mkstemp creates the file as 0600; fchmod sets the exact bits, which the umask does not reduce.
  if (::fchmod(fd, options.mode) != 0 && options.mode_required) return ReplaceFailure{"chmod", errno};
  if (::fsync(fd) != 0) return ReplaceFailure{"fsync", errno};
  return std::nullopt;
}

}  // namespace

std::optional<ReplaceFailure> replace_file(const std::filesystem::path& target, std::string_view contents,
                                           const ReplaceOptions& options) {
  // A copy, because mkstemp overwrites the X's with the name it chose.
  std::string temporary = options.temporary_pattern;
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) return ReplaceFailure{"create temporary file", errno};
  std::optional<ReplaceFailure> failure = fill_temporary(fd, contents, options);
  // Closes even after a failure, but keeps the earlier error.
  if (::close(fd) != 0 && !failure) failure = ReplaceFailure{"close", errno};
  if (!failure && std::rename(temporary.c_str(), target.c_str()) != 0)
    failure = ReplaceFailure{"rename", errno};
  if (failure) {
    ::unlink(temporary.c_str());
    return failure;
  }
  int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return std::nullopt;
}

}  // namespace vexmar
