// The page's words for a merge turned into the engine's typed choices, once, here: nothing
// below the command layer compares the request's texts.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "commands/records.h"
#include "merge/combine/merge_options.h"

namespace vexmar::commands {

// "horizontal" (exactly) merges side by side, any other text vertically.
merge::MergeDirection merge_direction_of(const std::string& text);

// Renaming wins over skipping; neither keeps the duplicate.
merge::DuplicateColumns duplicate_columns_of(bool rename_duplicates, bool skip_duplicate_columns);

// "xlsx", "csv", "tsv" or "txt" exactly; anything else is refused with
// "Unknown output format: " and the text.
Result<merge::OutputFormat> output_format_of(const std::string& text);

// The merge choices and the output of `merge_and_export`'s settings.
merge::MergeSettings merge_settings_of(const ExportSettingsRecord& settings);
merge::ExportSettings export_settings_of(const ExportSettingsRecord& settings);

// `get_preview`'s reduced set of merge choices: the four given, no selection of unmatched
// columns, no skipping of duplicate columns, no column order and no de-duplication.
merge::MergeSettings preview_settings(const std::string& merge_direction, bool keep_unmatched,
                                      bool rename_duplicates, std::vector<std::string> join_columns);

}  // namespace vexmar::commands
