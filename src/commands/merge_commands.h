// `get_preview` and `merge_and_export`: arguments taken in their order, the engine run on a
// worker thread, the answer written as JSON.
#pragma once

#include "base/result.h"
#include "commands/invoke.h"

namespace vexmar::commands {

// Success: the JSON text of the answer; failure: the error text.
Result<std::string> run_get_preview(const Payload& payload);
Result<std::string> run_merge_and_export(const Payload& payload);

}  // namespace vexmar::commands
