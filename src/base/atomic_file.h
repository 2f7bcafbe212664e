// Replacing a file all at once: the new contents go to a temporary file in the target's
// folder, which is flushed to disk and renamed over the target, so a crash leaves the old file
// or the new one, never a part of either.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vexmar {

// Writes all `size` bytes to `fd`, retrying interrupted and partial writes. Answers 0, or the
// errno of the write that failed.
int write_fully(int fd, const char* data, size_t size);

// The step at which a replacement failed and the errno it gave, so each caller can word the
// error its own way.
struct ReplaceFailure {
  const char* step;  // "create temporary file", "write", "chmod", "fsync", "close" or "rename"
  int error;
};

struct ReplaceOptions {
  // The temporary file's path: a mkstemp pattern ending in "XXXXXX", in the target's folder
  // (a rename cannot move a file to another file system).
  std::string temporary_pattern;
  // The permission bits the new file is given.
  mode_t mode = 0600;
  // Whether failing to set them fails the replacement; when not, the file keeps the
  // temporary's bits (0600 at most).
  bool mode_required = true;
};

// Replaces `target` with `contents`. On failure the target is untouched and the temporary file
// is removed. Once renamed, the folder is flushed too (best effort) so the rename lasts.
std::optional<ReplaceFailure> replace_file(const std::filesystem::path& target, std::string_view contents,
                                           const ReplaceOptions& options);

}  // namespace vexmar
