#include "shell/updater/program_replace.h"

#include <string>

#include "base/atomic_output.h"
#include "shell/updater/update_errors.h"

namespace vexmar::updater {

Status replace_program(const std::filesystem::path& target, std::span<const unsigned char> contents) {
  std::error_code error;
  std::filesystem::path program = std::filesystem::canonical(target, error);
  if (error) return program_file_failed(target.string(), error.message());

  // The new program keeps the old one's permission bits, or it might no longer run. A running
  // program cannot be opened for writing, and must never be written in place: it is always
  // replaced whole.
  auto output = AtomicOutput::create(
      program.string(),
      OutputOptions{.refuse_unwritable = false, .allow_in_place = false, .mode_required = true});
  if (!output) return program_file_failed(program.string(), output.error());
  auto written = output->write_all(reinterpret_cast<const char*>(contents.data()), contents.size());
  if (written) written = output->commit();
  if (!written) return program_file_failed(program.string(), written.error());
  return ok_status();
}

}  // namespace vexmar::updater
