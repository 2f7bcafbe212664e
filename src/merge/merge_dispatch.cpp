#include "merge/merge_dispatch.h"

#include "merge/column_order.h"
#include "merge/dedup.h"
#include "merge/side_by_side_merge.h"
#include "merge/vertical_merge.h"

namespace vexmar::merge {

Result<Table> merge_files(const std::vector<FileConfig>& files, const std::string& merge_direction,
                          bool keep_unmatched, const std::vector<std::string>& selected_unmatched_columns,
                          bool rename_duplicates, bool skip_duplicate_columns,
                          const std::vector<std::string>& join_columns, bool deduplicate,
                          const std::vector<std::string>& column_order, bool strict_column_order) {
  if (files.empty()) return Table();
  Result<Table> merged = Table();
  if (merge_direction == "horizontal") {
    merged = merge_side_by_side(files, rename_duplicates, skip_duplicate_columns, join_columns);
    if (!merged) return merged;
  } else {
    merged = merge_vertical(files, keep_unmatched, selected_unmatched_columns);
    if (!merged) return merged;
    drop_excluded_columns(*merged, files);
  }
  auto ordered = apply_column_order(std::move(merged).value(), column_order, strict_column_order);
  if (!ordered || !deduplicate) return ordered;
  return deduplicate_rows(std::move(ordered).value());
}

}  // namespace vexmar::merge
