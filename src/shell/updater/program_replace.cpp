#include "shell/updater/program_replace.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "base/atomic_file.h"
#include "base/os_error.h"

namespace vexmar::updater {

Status replace_program(const std::filesystem::path& target, std::span<const unsigned char> contents) {
  std::error_code error;
  std::filesystem::path program = std::filesystem::canonical(target, error);
  if (error) return fail(target.string() + ": " + error.message());
  struct stat info{};
  if (::stat(program.c_str(), &info) != 0) return fail(program.string() + ": " + os_error_text(errno));

  // The new program keeps the old one's permission bits, or it might no longer run.
  ReplaceOptions options{
      .temporary_pattern =
          (program.parent_path() / ("." + program.filename().string() + ".update-XXXXXX")).string(),
      .mode = static_cast<mode_t>(info.st_mode & 07777),
      .mode_required = true};
  std::string_view bytes(reinterpret_cast<const char*>(contents.data()), contents.size());
  if (auto failure = replace_file(program, bytes, options))
    return fail(std::string(failure->step) + ": " + os_error_text(failure->error));
  return ok_status();
}

}  // namespace vexmar::updater
