/*
 * Runs the two merge commands: takes the arguments out of the payload, turns them into engine
 * settings, calls the engine and writes its result as JSON text. Each argument is checked before
 * the next is taken, so the first bad one decides the error and the engine starts only when all
 * have been decoded. Failures leave as plain error text, which handle_invoke wraps as a JSON
 * string.
 */
#include "commands/merge_commands.h"

#include "commands/command_args.h"
#include "commands/json_writer.h"
#include "commands/merge_choices.h"
#include "commands/records.h"
#include "merge/combine/preview.h"
#include "merge/export/export.h"

namespace vexmar::commands {

Result<std::string> run_get_preview(const Payload& payload) {
  const std::string command = "get_preview";
  auto files =
      take_argument<std::vector<merge::FileConfig>>(payload, command, "files", file_configs_from_array);
  if (!files) return files.failure();
  auto direction = take_argument<std::string>(payload, command, "mergeDirection", text_argument);
  if (!direction) return direction.failure();
  auto keep_unmatched = take_argument<bool>(payload, command, "keepUnmatched", boolean_argument);
  if (!keep_unmatched) return keep_unmatched.failure();
  auto rename = take_argument<bool>(payload, command, "renameDuplicates", boolean_argument);
  if (!rename) return rename.failure();
  auto join = take_argument<std::vector<std::string>>(payload, command, "joinColumns", text_list_argument);
  if (!join) return join.failure();
  // The files and join columns are moved into this call and must not be read after it.
  auto rows =
      merge::run_preview(std::move(files).value(),
                         preview_settings(*direction, *keep_unmatched, *rename, std::move(join).value()));
  if (!rows) return rows.failure();
  return preview_rows_json(*rows);
}

Result<std::string> run_merge_and_export(const Payload& payload) {
  const std::string command = "merge_and_export";
  auto files =
      take_argument<std::vector<merge::FileConfig>>(payload, command, "files", file_configs_from_array);
  if (!files) return files.failure();
  auto settings =
      take_argument<ExportSettingsRecord>(payload, command, "settings", export_settings_from_value);
  if (!settings) return settings.failure();
  // Both conversions read the same record, and the order in which arguments are evaluated is not
  // fixed, so neither may move anything out of it.
  auto written = merge::spawn_merge_thread(std::move(files).value(), merge_settings_of(*settings),
                                           export_settings_of(*settings));
  if (!written) return written.failure();
  // The answer has to be JSON text, so the engine's bare text is quoted and escaped here.
  return json_string(*written);
}

}  // namespace vexmar::commands
