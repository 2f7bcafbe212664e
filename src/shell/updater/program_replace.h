// Replaces an executable file atomically: the new contents are written to a temporary file in
// the same folder with the old file's permission bits, flushed to disk, and renamed over it,
// so a crash leaves either the old or the new program, never a partial one.
#pragma once

#include <filesystem>
#include <span>

#include "base/result.h"

namespace vexmar::updater {

// `target` may be a symbolic link; the file it names is replaced. Fails with the system's
// text; on failure the target is untouched and no temporary file is left behind.
Status replace_program(const std::filesystem::path& target, std::span<const unsigned char> contents);

}  // namespace vexmar::updater
