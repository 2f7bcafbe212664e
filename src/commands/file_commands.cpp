/*
 * Runs two commands in the same steps: take the path argument, do the work, and answer JSON text.
 * The first failure ends the command, and its text is passed on unchanged.
 */
#include "commands/file_commands.h"

#include "base/out_of_memory.h"
#include "commands/command_args.h"
#include "commands/file_meta_json.h"
#include "commands/reveal_in_explorer.h"
#include "parse/probe/probe.h"

namespace vexmar::commands {

Result<std::string> run_parse_file(const Payload& payload) {
  Result<std::string> path = take_argument<std::string>(payload, "parse_file", "path", text_argument);
  if (!path) return path.failure();
  // The lambda can capture path by reference because it runs before this statement ends.
  Result<parse::FileMeta> meta =
      unless_out_of_memory(not_enough_memory_to_load(*path), [&] { return parse::probe_file(*path); });
  if (!meta) return meta.failure();
  return serialize_file_meta(*meta);
}

Result<std::string> run_reveal_in_explorer(const Payload& payload) {
  Result<std::string> path = take_argument<std::string>(payload, "reveal_in_explorer", "path", text_argument);
  if (!path) return path.failure();
  Status opened = reveal_in_explorer(*path);
  if (!opened) return opened.failure();
  // The JSON literal null as text, since success carries no value but the answer must still be
  // JSON.
  return std::string("null");
}

}  // namespace vexmar::commands
