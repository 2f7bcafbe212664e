/*
 * Runs one merge from the list of files to the finished table. An empty list is answered at once;
 * everything else runs inside the out-of-memory guard, where the chosen merge builds the table,
 * which then passes by move through column ordering and, if asked, de-duplication. The first stage
 * to fail ends the run with its own error.
 */
#include "merge/merge_dispatch.h"

#include "base/out_of_memory.h"
#include "merge/column_order.h"
#include "merge/dedup.h"
#include "merge/merge_errors.h"
#include "merge/side_by_side_merge.h"
#include "merge/vertical_merge.h"

namespace vexmar::merge {

namespace {

Result<Table> merge_loaded(const std::vector<FileConfig>& files, const std::string& merge_direction,
                           bool keep_unmatched, const std::vector<std::string>& selected_unmatched_columns,
                           bool rename_duplicates, bool skip_duplicate_columns,
                           const std::vector<std::string>& join_columns, bool deduplicate,
                           const std::vector<std::string>& column_order, bool strict_column_order) {
  Result<Table> merged = Table();
  // The comparison is exact, so "Horizontal" or an empty direction takes the vertical branch.
  if (merge_direction == "horizontal") {
    merged = merge_side_by_side(files, rename_duplicates, skip_duplicate_columns, join_columns);
    if (!merged) return merged;
  } else {
    merged = merge_vertical(files, keep_unmatched, selected_unmatched_columns);
    if (!merged) return merged;
    // Works in place on the merged table, which is why the failure check has to come first.
    drop_excluded_columns(*merged, files);
  }
  auto ordered = apply_column_order(std::move(merged).value(), column_order, strict_column_order);
  // One return serves both a failed ordering and a merge without de-duplication, so value() below
  // is only reached with a table.
  if (!ordered || !deduplicate) return ordered;
  return deduplicate_rows(std::move(ordered).value());
}

}  // namespace

Result<Table> merge_files(const std::vector<FileConfig>& files, const std::string& merge_direction,
                          bool keep_unmatched, const std::vector<std::string>& selected_unmatched_columns,
                          bool rename_duplicates, bool skip_duplicate_columns,
                          const std::vector<std::string>& join_columns, bool deduplicate,
                          const std::vector<std::string>& column_order, bool strict_column_order) {
  if (files.empty()) return Table();
  // Loading answers a file that does not fit with its own text; what runs out after it
  // (stacking, the join, de-duplication) is answered here.
  return unless_out_of_memory(errors::not_enough_memory_to_merge(), [&] {
    return merge_loaded(files, merge_direction, keep_unmatched, selected_unmatched_columns, rename_duplicates,
                        skip_duplicate_columns, join_columns, deduplicate, column_order, strict_column_order);
  });
}

}  // namespace vexmar::merge
