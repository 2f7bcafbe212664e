// Writing a file so that a failure never harms the one already there: the new contents go to a
// temporary file beside the target, which is flushed to disk and renamed over the target once
// complete, so a crash leaves the old file or the new one, never a part of either. The flush
// runs alongside the writing, and the replaced file's blocks are freed after the answer.
//
// An existing target keeps its mode bits, and its owner and group where the process may set
// them. A symbolic link is written through: its final target is replaced and the link stays.
// A target the process may not write is refused with the system's "Permission denied", also
// where the folder would allow replacing it.
//
// A file the process may write in a folder where it may not create one is written in place:
// the contents first go to an unnamed file in the temporary folder ($TMPDIR, else /tmp), then
// the space they need is reserved in the target, and only then is the target overwritten and
// cut to length. A lack of space thus leaves the old file whole; only a crash during the
// overwrite can leave a part of each. A target that is no regular file, such as a device or a
// pipe, is written directly.
//
// Temporary files beside the target are named ".{name}.vexmar-{process id}-{6 letters or
// digits}.tmp". Creating one first removes the leftovers of that pattern in the folder whose
// process no longer exists (a run that was killed); a live process's temporary file is never
// touched.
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
  // Prepares to write `path`: creates the temporary file, and opens the target when writing in
  // place or directly. Fails with the system's text ("{message} (os error N)"): "Invalid
  // argument (os error 22)" for a path holding a NUL character, "Permission denied (os error
  // 13)" for a target the process may not write.
  static Result<AtomicOutput> create(const std::string& path, const OutputOptions& options = {});

  AtomicOutput(AtomicOutput&& other) noexcept;
  AtomicOutput& operator=(AtomicOutput&&) = delete;
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;
  ~AtomicOutput();  // removes the temporary file unless committed

  // The temporary file beside the target, or the target itself when written in place or
  // directly.
  const std::string& temp_path() const { return temp_path_; }

  // Writes all bytes; fails with the system's text.
  Status write_all(const char* data, size_t size);
  // Gives the file the old one's mode and owner, flushes it to disk and closes it; in place,
  // copies the contents over the target and flushes that. Fails with the system's text (for
  // example "No space left on device (os error 28)"); the target is then untouched, save after
  // a failed overwrite in place (an input/output error). Called by commit when not called
  // before; a writer calls it itself to tell a failed write from a failed rename.
  Status sync();
  // Syncs if not done yet, renames the temporary file over the target and flushes the folder;
  // fails with the system's text, and then the target is untouched.
  Status commit();

 private:
  // How the bytes reach the target.
  enum class Way {
    replace,   // a temporary file beside it, renamed over it
    in_place,  // an unnamed file elsewhere, copied over it
    direct,    // written to it as they come (a device or a pipe)
  };

  AtomicOutput() = default;
  void start_write_back();
  int overwrite_target();

  std::string target_;
  std::string temp_path_;
  Way way_ = Way::replace;
  int fd_ = -1;         // where write_all writes
  int target_fd_ = -1;  // the target, when written in place
  off_t written_ = 0;
  off_t write_back_from_ = 0;  // the bytes before it are on their way to disk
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
