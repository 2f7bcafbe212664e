/*
 * Builds an output file under a temporary name and renames it over the final path on commit.
 * Writing comes after create and before close_fd or commit; until a commit succeeds, the
 * destructor unlinks the temporary file.
 */
#include "merge/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>

#include "base/atomic_file.h"
#include "base/os_error.h"

namespace vexmar::merge {

std::string folder_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // For "/out.csv" the slash is at 0 and substr would give an empty folder, so the root is named
  // outright; "a/out.csv" gives "a".
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Result<PendingOutput> PendingOutput::create(const std::string& final_path) {
  static std::atomic<unsigned> counter{0};
  std::random_device entropy;
  std::string folder = folder_of(final_path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = folder + "/.vexmar-" + std::to_string(getpid()) + "-" + std::to_string(counter++) +
                       "-" + std::to_string(entropy()) + ".tmp";
    // 0666 under the umask: the finished file gets the permissions a plain create would.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return PendingOutput(final_path, temp, fd);
    // Only a name already taken is worth another try, since each round draws a new counter value
    // and random number. Any other error would just repeat.
    if (errno != EEXIST) return fail(os_error_text(errno));
  }
  return fail(os_error_text(EEXIST));
}

PendingOutput::PendingOutput(PendingOutput&& other) noexcept
    : final_path_(std::move(other.final_path_)),
      temp_path_(std::move(other.temp_path_)),
      fd_(other.fd_),
      committed_(other.committed_) {
  other.fd_ = -1;
  other.committed_ = true;  // the moved-from object owns nothing
}

PendingOutput::~PendingOutput() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(temp_path_.c_str());
}

Status PendingOutput::write_all(const char* data, size_t size) {
  if (int error = write_fully(fd_, data, size)) return fail(os_error_text(error));
  return ok_status();
}

Status PendingOutput::close_fd() {
  // A second call does nothing, which lets commit follow an earlier close_fd.
  if (fd_ < 0) return ok_status();
  int rc = ::close(fd_);
  // Cleared before the result is checked, so a failed close is not repeated by the destructor on a
  // number that may already be reused.
  fd_ = -1;
  if (rc != 0) return fail(os_error_text(errno));
  return ok_status();
}

Status PendingOutput::commit() {
  auto closed = close_fd();
  if (!closed) return closed;
  // Rename replaces the target in one step only within one file system, hence the temporary file
  // in the same folder.
  if (std::rename(temp_path_.c_str(), final_path_.c_str()) != 0) return fail(os_error_text(errno));
  committed_ = true;
  return ok_status();
}

}  // namespace vexmar::merge
