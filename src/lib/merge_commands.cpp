#include "lib/merge_commands.h"

namespace vexmar::lib {

// Placeholder until the merge commands land; answers every request with a failure.
Result<std::string> run_get_preview(const Payload&) { return fail("Command not available"); }
Result<std::string> run_merge_and_export(const Payload&) { return fail("Command not available"); }

}  // namespace vexmar::lib
