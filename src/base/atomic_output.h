// Writing a file so that a failure never harms the one already there: the new contents go to a
// temporary file beside the target, which is flushed to disk and renamed over the target once
// complete, so a crash leaves the old file or the new one, never a part of either.
//
// An existing target keeps its mode bits, and its owner and group where the process may set
// them. A symbolic link is written through: its final target is replaced and the link stays.
// A target the process may not write is refused with the system's "Permission denied", also
// where the folder would allow replacing it. A file the process may write in a folder where it
// may not create one is truncated and written in place, the one case without a temporary file
// (also used for targets that are no regular file, such as a device).
//
// Temporary files are named ".{name}.vexmar-{process id}-{6 letters or digits}.tmp". Creating
// one first removes the leftovers of that pattern in the folder whose process no longer exists
// (a run that was killed); a live process's temporary file is never touched.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vexmar {

struct OutputOptions {
  // The permission bits a new file is created with, under the umask.
  mode_t new_file_mode = 0666;
  // Refuse an existing file that the process may not open for writing.
  bool refuse_unwritable = true;
  // Write in place when the folder takes no new file but the target may be written (known
  // only with refuse_unwritable), and when the target is no regular file. A program being
  // replaced must never be: it is always replaced whole.
  bool allow_in_place = true;
  // Fail when the old mode bits cannot be given to the new file; otherwise it keeps the
  // temporary file's (0600), which exposes nothing.
  bool mode_required = false;
};

class AtomicOutput {
 public:
  // Prepares to write `path`: creates the temporary file, or opens the target in place. Fails
  // with the system's text ("{message} (os error N)"): "Invalid argument (os error 22)" for a
  // path holding a NUL character, "Permission denied (os error 13)" for a target the process
  // may not write.
  static Result<AtomicOutput> create(const std::string& path, const OutputOptions& options = {});

  AtomicOutput(AtomicOutput&& other) noexcept;
  AtomicOutput& operator=(AtomicOutput&&) = delete;
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;
  ~AtomicOutput();  // removes the temporary file unless committed

  // The file being written: the temporary file, or the target itself when written in place.
  const std::string& temp_path() const { return temp_path_; }
  bool in_place() const { return in_place_; }

  // Writes all bytes; fails with the system's text.
  Status write_all(const char* data, size_t size);
  // Gives the file the old one's mode and owner, flushes it to disk and closes it; fails with
  // the system's text (for example "No space left on device (os error 28)"). Called by
  // commit when not called before; a writer calls it itself to tell a failed write from a
  // failed rename.
  Status sync();
  // Syncs if not done yet, renames the temporary file over the target and flushes the folder;
  // fails with the system's text, and then the target is untouched (unless written in place).
  Status commit();

 private:
  AtomicOutput() = default;

  std::string target_;
  std::string temp_path_;
  int fd_ = -1;
  bool in_place_ = false;
  bool regular_ = true;  // a device or a pipe is not flushed
  bool synced_ = false;
  bool committed_ = false;
  // The replaced file's mode and owner, given to the temporary file.
  struct Kept {
    mode_t mode;
    uid_t owner;
    gid_t group;
  };
  std::optional<Kept> existing_;
  bool mode_required_ = false;
};

// The folder part of a path ("." when it has none).
std::string folder_of(const std::string& path);

// The process id held by the name of one of our temporary files, or none for any other name.
std::optional<pid_t> temporary_file_owner(std::string_view name);

}  // namespace vexmar
