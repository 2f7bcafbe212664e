#include "commands/invoke.h"

#include <exception>

#include "base/result.h"
#include "commands/command_errors.h"
#include "commands/file_commands.h"
#include "commands/json_writer.h"
#include "commands/merge_commands.h"

namespace vexmar::commands {

namespace {

using CommandRunner = Result<std::string> (*)(const Payload&);

CommandRunner find_command(const std::string& name) {
  if (name == "parse_file") return run_parse_file;
  if (name == "get_preview") return run_get_preview;
  if (name == "merge_and_export") return run_merge_and_export;
  if (name == "reveal_in_explorer") return run_reveal_in_explorer;
  return nullptr;
}

// Nothing thrown below this point may reach the shell: a failure that escapes a command
// (out of memory, a library's exception) is answered as its own message.
Result<std::string> run_guarded(CommandRunner run, const Payload& payload) {
  try {
    return run(payload);
  } catch (const std::exception& error) {
    return fail(error.what());
  } catch (...) {
    return fail(errors::unknown_failure());
  }
}

}  // namespace

// The request is handed over whole: its answer channel is one-shot and ends here.
bool handle_invoke(CommandRequest request) {  // NOLINT(performance-unnecessary-value-param)
  CommandRunner run = find_command(request.command);
  if (run == nullptr) return false;
  Result<std::string> result = run_guarded(run, request.payload);
  Answer answer =
      result ? Answer{true, std::move(result).value()} : Answer{false, json_string(result.error())};
  if (request.answer) request.answer(std::move(answer));
  return true;
}

}  // namespace vexmar::commands
