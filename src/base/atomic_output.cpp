#include "base/atomic_output.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <random>
#include <vector>

#include "base/os.h"
#include "base/os_error.h"
#include "base/unicode.h"

namespace vexmar {

namespace {

constexpr int kMaxLinks = 40;  // the system's own limit on the links one path may pass
constexpr std::string_view kMarker = ".vexmar-";
constexpr std::string_view kSuffix = ".tmp";
constexpr size_t kRandomLength = 6;
constexpr size_t kNameMax = 255;  // bytes in one path component
constexpr int kCreateAttempts = 100;
// Write-back starts per this many finished bytes: big enough for the disk to take in one go,
// small enough that the flush at the end finds little left.
constexpr off_t kWriteBackStep = off_t{8} << 20;
constexpr size_t kCopyBufferSize = size_t{1} << 20;

Failure system_failure(int error) { return fail(os_error_text(error)); }

std::string name_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joined(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

bool is_letter_or_digit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The file that `path` finally names, links followed, and what lstat says of it (nothing
// when it does not exist yet: a new file, or the target of a dangling link).
struct Target {
  std::string path;
  std::optional<struct stat> info;
};

Result<Target> final_target(std::string path) {
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat info {};
    if (os().lstat(path, &info) != 0) {
      if (errno == ENOENT) return Target{std::move(path), std::nullopt};
      return system_failure(errno);
    }
    if (!S_ISLNK(info.st_mode)) return Target{std::move(path), info};
    std::string link;
    if (os().readlink(path, link) != 0) return system_failure(errno);
    path = !link.empty() && link.front() == '/' ? link : joined(folder_of(path), link);
  }
  return system_failure(ELOOP);
}

std::string random_letters() {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, kAlphabet.size() - 1);
  std::string letters(kRandomLength, ' ');
  for (char& letter : letters) letter = kAlphabet[pick(generator)];
  return letters;
}

// ".{name}.vexmar-{pid}-{letters}.tmp", the name cut (at a character boundary) so the whole
// stays within one path component's limit.
std::string temporary_name(std::string_view name) {
  std::string pid = std::to_string(::getpid());
  size_t fixed = 1 + kMarker.size() + pid.size() + 1 + kRandomLength + kSuffix.size();
  std::string_view kept = name.substr(0, utf8_cut(name, kNameMax - fixed));
  std::string temp;
  temp.reserve(fixed + kept.size());
  temp.push_back('.');
  temp.append(kept).append(kMarker).append(pid);
  temp.push_back('-');
  temp.append(random_letters()).append(kSuffix);
  return temp;
}

// The folder for files nobody else is to see: $TMPDIR, else /tmp.
std::string temporary_folder() {
  const char* named = std::getenv("TMPDIR");
  return named != nullptr && named[0] != '\0' ? named : "/tmp";
}

// A file in the temporary folder without a name, gone with its last descriptor, so a killed
// run leaves nothing. Where the file system makes no unnamed files, a named one is unlinked
// at once.
int open_unnamed_file(std::string_view name) {
  std::string folder = temporary_folder();
  int fd = os().open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || errno != EOPNOTSUPP) return fd;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    std::string path = joined(folder, temporary_name(name));
    fd = os().open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      os().unlink(path);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Writes every byte, through partial and interrupted writes; answers 0 or the error.
int write_fully(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = os().write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

// Copies the bytes [begin, end) of one file to the same place in another; answers 0 or the
// error.
int copy_range(int from, int to, off_t begin, off_t end) {
  if (begin >= end) return 0;
  std::vector<char> buffer(static_cast<size_t>(std::min<off_t>(end - begin, kCopyBufferSize)));
  while (begin < end) {
    size_t wanted = static_cast<size_t>(std::min<off_t>(end - begin, static_cast<off_t>(buffer.size())));
    ssize_t got = os().pread(from, buffer.data(), wanted, begin);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return EIO;  // the file holds less than was written to it
    for (ssize_t done = 0; done < got;) {
      ssize_t put = os().pwrite(to, buffer.data() + done, static_cast<size_t>(got - done), begin + done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return errno;
      done += put;
    }
    begin += got;
  }
  return 0;
}

// Removes the temporary files a process that no longer exists left in `folder`. The lock
// guards against an id that only looks free here: a process on another machine sharing the
// folder, or in another process namespace, holds the lock on its file while it writes.
void remove_leftovers(const std::string& folder) {
  std::vector<std::string> names;
  if (os().list_folder(folder, names) != 0) return;
  pid_t self = ::getpid();
  for (const std::string& name : names) {
    std::optional<pid_t> owner = temporary_file_owner(name);
    if (!owner || *owner == self) continue;
    if (os().kill(*owner, 0) == 0 || errno != ESRCH) continue;  // alive, or someone else's
    std::string path = joined(folder, name);
    int fd = os().open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    if (os().flock(fd, LOCK_EX | LOCK_NB) == 0) os().unlink(path);
    os().close(fd);
  }
}

// Flushes a folder's entries, so a rename in it lasts a power loss. Best effort: the new file
// is in place by now, and some file systems cannot flush a folder.
void flush_folder(const std::string& folder) {
  int fd = os().open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  os().fsync(fd);
  os().close(fd);
}

}  // namespace

std::string folder_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::optional<pid_t> temporary_file_owner(std::string_view name) {
  if (name.size() < 2 || name.front() != '.' || !name.ends_with(kSuffix)) return std::nullopt;
  name.remove_suffix(kSuffix.size());
  if (name.size() < kRandomLength + 1) return std::nullopt;
  std::string_view letters = name.substr(name.size() - kRandomLength);
  for (char c : letters) {
    if (!is_letter_or_digit(c)) return std::nullopt;
  }
  name.remove_suffix(kRandomLength);
  if (name.back() != '-') return std::nullopt;
  name.remove_suffix(1);
  size_t marker = name.rfind(kMarker);
  if (marker == std::string_view::npos || marker == 0) return std::nullopt;
  std::string_view digits = name.substr(marker + kMarker.size());
  if (digits.empty() || digits.front() == '0') return std::nullopt;
  long pid = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (error != std::errc() || end != digits.data() + digits.size() || pid > INT_MAX) return std::nullopt;
  return static_cast<pid_t>(pid);
}

Result<AtomicOutput> AtomicOutput::create(const std::string& path, const OutputOptions& options) {
  if (path.empty()) return system_failure(ENOENT);
  auto target = final_target(path);
  if (!target) return target.failure();
  AtomicOutput output;
  output.target_ = std::move(target->path);
  output.mode_required_ = options.mode_required;
  const std::optional<struct stat>& existing = target->info;
  std::string name = name_of(output.target_);
  if (name.empty()) return system_failure(EISDIR);

  if (existing && !S_ISREG(existing->st_mode) && options.allow_in_place) {
    // A device or a pipe is written, not replaced; a folder fails here as it should.
    int fd = os().open(output.target_, O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return system_failure(errno);
    output.fd_ = fd;
    output.way_ = Way::direct;
    output.temp_path_ = output.target_;
    return output;
  }

  // Opening the target for writing asks the system exactly what a plain create would: mode
  // bits, owner, access lists, a read-only mount. Nothing is changed by it.
  int writable = -1;
  if (existing && options.refuse_unwritable) {
    writable = os().open(output.target_, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (writable < 0) return system_failure(errno);
  }

  std::string folder = folder_of(output.target_);
  remove_leftovers(folder);
  // A replacement starts private and takes the old file's bits once it is complete.
  mode_t mode = existing ? 0600 : options.new_file_mode;
  int fd = -1;
  int error = EEXIST;
  std::string temp;
  for (int attempt = 0; attempt < kCreateAttempts && error == EEXIST; ++attempt) {
    temp = joined(folder, temporary_name(name));
    fd = os().open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    error = fd < 0 ? errno : 0;
  }
  if (fd < 0) {
    bool folder_refuses = error == EACCES || error == EPERM;
    if (writable >= 0 && options.allow_in_place && folder_refuses) {
      int staged = open_unnamed_file(name);
      if (staged < 0) {
        int staging_error = errno;
        os().close(writable);
        return system_failure(staging_error);
      }
      output.fd_ = staged;
      output.target_fd_ = writable;
      output.way_ = Way::in_place;
      output.temp_path_ = output.target_;
      return output;
    }
    if (writable >= 0) os().close(writable);
    return system_failure(error);
  }
  if (writable >= 0) os().close(writable);
  os().flock(fd, LOCK_EX | LOCK_NB);
  output.fd_ = fd;
  output.temp_path_ = std::move(temp);
  if (existing) output.existing_ = Kept{existing->st_mode & 07777, existing->st_uid, existing->st_gid};
  return output;
}

AtomicOutput::AtomicOutput(AtomicOutput&& other) noexcept
    : target_(std::move(other.target_)),
      temp_path_(std::move(other.temp_path_)),
      way_(other.way_),
      fd_(other.fd_),
      target_fd_(other.target_fd_),
      written_(other.written_),
      write_back_from_(other.write_back_from_),
      synced_(other.synced_),
      committed_(other.committed_),
      existing_(other.existing_),
      mode_required_(other.mode_required_) {
  other.fd_ = -1;
  other.target_fd_ = -1;
  other.committed_ = true;  // the moved-from object owns nothing
}

AtomicOutput::~AtomicOutput() {
  if (fd_ >= 0) os().close(fd_);
  if (target_fd_ >= 0) os().close(target_fd_);
  if (!committed_ && way_ == Way::replace) os().unlink(temp_path_);
}

Status AtomicOutput::write_all(const char* data, size_t size) {
  if (fd_ < 0) return system_failure(EBADF);
  if (int error = write_fully(fd_, data, size)) return system_failure(error);
  written_ += static_cast<off_t>(size);
  if (way_ == Way::replace) start_write_back();
  return ok_status();
}

// Starts writing the finished steps of the file to disk while the next ones are written, so
// the flush before the rename finds little left to do. Whole steps only: a page still being
// filled would go to disk twice. Best effort: the flush reports what fails.
void AtomicOutput::start_write_back() {
  off_t finished = written_ - written_ % kWriteBackStep;
  if (finished <= write_back_from_) return;
  os().sync_file_range(fd_, write_back_from_, finished - write_back_from_, SYNC_FILE_RANGE_WRITE);
  write_back_from_ = finished;
}

// Copies the contents waiting in the unnamed file over the target and cuts it to their length.
// The space they need is reserved first, which keeps the target's size and contents; where the
// file system cannot reserve space, the part beyond the old end is written first. Either way a
// lack of space fails before a byte of the old contents is overwritten, and what was added
// beyond the old end is given back.
int AtomicOutput::overwrite_target() {
  struct stat info {};
  if (os().fstat(target_fd_, &info) != 0) return errno;
  off_t old_size = info.st_size;
  int error = 0;
  if (written_ > 0 && os().fallocate(target_fd_, FALLOC_FL_KEEP_SIZE, 0, written_) != 0 &&
      errno != EOPNOTSUPP) {
    error = errno;
  }
  if (error == 0 && written_ > old_size) error = copy_range(fd_, target_fd_, old_size, written_);
  if (error != 0) {
    os().ftruncate(target_fd_, old_size);
    return error;
  }
  error = copy_range(fd_, target_fd_, 0, std::min(old_size, written_));
  if (error == 0 && os().ftruncate(target_fd_, written_) != 0) error = errno;
  if (error == 0 && os().fsync(target_fd_) != 0) error = errno;
  return error;
}

Status AtomicOutput::sync() {
  if (synced_) return ok_status();
  if (fd_ < 0) return system_failure(EBADF);
  int error = 0;
  if (existing_) {
    struct stat now {};
    bool group_kept = true;
    if (os().fstat(fd_, &now) == 0 && (now.st_uid != existing_->owner || now.st_gid != existing_->group)) {
      // Only a privileged process may give a file away; a user may still hand it to a group
      // they belong to.
      if (os().fchown(fd_, existing_->owner, existing_->group) != 0) {
        group_kept =
            now.st_gid == existing_->group || os().fchown(fd_, static_cast<uid_t>(-1), existing_->group) == 0;
      }
    }
    // Bits that let the old file's group in are not given to another group. The owner is set
    // first: changing it may clear the set-id bits.
    mode_t mode = group_kept ? existing_->mode : existing_->mode & ~static_cast<mode_t>(S_IRWXG);
    if (os().fchmod(fd_, mode) != 0 && mode_required_) error = errno;
  }
  if (error == 0 && way_ == Way::replace && os().fsync(fd_) != 0) error = errno;
  if (error == 0 && way_ == Way::in_place) error = overwrite_target();
  for (int* fd : {&fd_, &target_fd_}) {
    if (*fd < 0) continue;
    if (os().close(*fd) != 0 && error == 0) error = errno;
    *fd = -1;
  }
  if (error != 0) return system_failure(error);
  synced_ = true;
  return ok_status();
}

Status AtomicOutput::commit() {
  if (auto synced = sync(); !synced) return synced;
  if (way_ == Way::replace) {
    // The last link of a big file takes long to drop, its blocks being freed: holding the
    // replaced file keeps that out of the rename, and it happens after the answer.
    int replaced = existing_ ? os().open(target_, O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (os().rename(temp_path_, target_) != 0) {
      int error = errno;
      if (replaced >= 0) os().close(replaced);
      return system_failure(error);
    }
    flush_folder(folder_of(target_));
    if (replaced >= 0) os().close_in_background(replaced);
  }
  committed_ = true;
  return ok_status();
}

}  // namespace vexmar
