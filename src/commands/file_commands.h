// `parse_file` and `reveal_in_explorer`: the two commands that do their work inside the
// handler, on the calling thread.
#pragma once

#include <string>

#include "base/result.h"
#include "commands/invoke.h"

namespace vexmar::commands {

// Takes `path`, probes the file; success is the FileMeta's JSON text, failure the
// invalid-args text or the probe's error text.
Result<std::string> run_parse_file(const Payload& payload);

// Takes `path`, opens the folder; success is "null".
Result<std::string> run_reveal_in_explorer(const Payload& payload);

}  // namespace vexmar::commands
