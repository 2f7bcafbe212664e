// The engine's one merge entry: load, merge in the chosen direction, order, de-duplicate.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "merge/combine/merge_options.h"
#include "merge/table/table.h"

namespace vexmar::merge {

// "horizontal" (exactly) merges side by side, anything else vertically.
MergeDirection merge_direction_of(const std::string& text);

// Renaming wins over skipping; neither keeps the duplicate.
DuplicateColumns duplicate_columns_of(bool rename_duplicates, bool skip_duplicate_columns);

// The merge choices of an export, field for field.
MergeSettings merge_settings_of(const ExportSettings& settings);

// No files give a table without columns or rows at once. Texts: those of loading, of either
// merge, of the column order and of de-duplication.
Result<Table> merge_files(const std::vector<FileConfig>& files, const MergeSettings& settings);

}  // namespace vexmar::merge
