/*
 * Translates the texts and flags of a merge request into the engine's enum values and settings
 * structs. The full export and the preview share the same deciders for direction and duplicate
 * columns, so both read those words alike. An output format is the one choice that can be refused;
 * the others fall back to a value.
 */
#include "commands/merge_choices.h"

#include "commands/command_errors.h"

namespace vexmar::commands {

merge::MergeDirection merge_direction_of(const std::string& text) {
  // The comparison is case-sensitive and has no error path: "Horizontal" gives a vertical merge.
  return text == "horizontal" ? merge::MergeDirection::SideBySide : merge::MergeDirection::Vertical;
}

merge::DuplicateColumns duplicate_columns_of(bool rename_duplicates, bool skip_duplicate_columns) {
  if (rename_duplicates) return merge::DuplicateColumns::Rename;
  return skip_duplicate_columns ? merge::DuplicateColumns::Skip : merge::DuplicateColumns::Keep;
}

Result<merge::OutputFormat> output_format_of(const std::string& text) {
  if (text == "xlsx") return merge::OutputFormat::Xlsx;
  if (text == "csv") return merge::OutputFormat::Csv;
  if (text == "tsv") return merge::OutputFormat::Tsv;
  if (text == "txt") return merge::OutputFormat::Txt;
  return fail(errors::unknown_output_format(text));
}

merge::MergeSettings merge_settings_of(const ExportSettingsRecord& settings) {
  return merge::MergeSettings{
      .direction = merge_direction_of(settings.merge_direction),
      .keep_unmatched = settings.keep_unmatched,
      .selected_unmatched_columns = settings.selected_unmatched_columns,
      .duplicate_columns = duplicate_columns_of(settings.rename_duplicates, settings.skip_duplicate_columns),
      .join_columns = settings.join_columns,
      .deduplicate = settings.deduplicate,
      .column_order = settings.column_order,
      .strict_column_order = settings.strict_column_order,
  };
}

merge::ExportSettings export_settings_of(const ExportSettingsRecord& settings) {
  // The format goes in as the Result that output_format_of returned, so an unknown format does not
  // stop this function; the refusal travels on inside the settings.
  return merge::ExportSettings{
      .output_path = settings.output_path,
      .format = output_format_of(settings.format),
      .include_header = settings.include_header,
  };
}

merge::MergeSettings preview_settings(const std::string& merge_direction, bool keep_unmatched,
                                      bool rename_duplicates, std::vector<std::string> join_columns) {
  // Members not named here take their defaults from MergeSettings, so a changed default there also
  // changes the preview. Passing false for skipping leaves Rename or Keep as the possible
  // outcomes.
  return merge::MergeSettings{
      .direction = merge_direction_of(merge_direction),
      .keep_unmatched = keep_unmatched,
      .duplicate_columns = duplicate_columns_of(rename_duplicates, false),
      .join_columns = std::move(join_columns),
  };
}

}  // namespace vexmar::commands
