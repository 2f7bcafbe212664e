// The engine's one merge entry: load, merge in the chosen direction, order, de-duplicate.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "merge/merge_options.h"
#include "merge/table.h"

namespace vexmar::merge {

// "horizontal" (exactly) merges side by side, anything else vertically. No files give a
// table without columns or rows at once. Texts: those of loading, of either merge, of the
// column order and of de-duplication.
Result<Table> merge_files(const std::vector<FileConfig>& files, const std::string& merge_direction,
                          bool keep_unmatched, const std::vector<std::string>& selected_unmatched_columns,
                          bool rename_duplicates, bool skip_duplicate_columns,
                          const std::vector<std::string>& join_columns, bool deduplicate,
                          const std::vector<std::string>& column_order, bool strict_column_order);

}  // namespace vexmar::merge
