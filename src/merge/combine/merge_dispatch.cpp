/*
 * Runs a whole merge: load the files, combine them in the chosen direction, order the columns,
 * then drop duplicate rows if asked. The tables are moved from step to step, and the first failure
 * ends the run and becomes its answer.
 */
#include "merge/combine/merge_dispatch.h"

#include "base/out_of_memory.h"
#include "merge/combine/column_order.h"
#include "merge/combine/dedup.h"
#include "merge/combine/side_by_side_merge.h"
#include "merge/combine/vertical_merge.h"
#include "merge/merge_errors.h"

namespace vexmar::merge {

Result<LoadedFiles> load_for_merge(const std::vector<FileConfig>& files, const MergeSettings& settings) {
  // Asks the same side_by_side_mode as merge_side_by_side does, so the key columns are kept by the
  // loader exactly when the join will look for them.
  bool joins = settings.direction == MergeDirection::SideBySide &&
               side_by_side_mode(settings.join_columns) == SideBySideMode::Join;
  return joins ? load_all_files_for_join(files, settings.join_columns) : load_all_files(files);
}

Result<Table> combine_tables(std::vector<Table> tables, const std::vector<FileConfig>& files,
                             const MergeSettings& settings) {
  Result<Table> merged = Table();
  if (settings.direction == MergeDirection::SideBySide) {
    merged = merge_side_by_side(std::move(tables), settings.duplicate_columns, settings.join_columns);
    if (!merged) return merged;
  } else {
    merged = merge_vertical(std::move(tables), settings.keep_unmatched, settings.selected_unmatched_columns);
    drop_excluded_columns(*merged, files);
  }
  // Ordering has to come before de-duplication: a strict order drops the columns it does not name,
  // and rows that differed only in those then count as duplicates.
  auto ordered =
      apply_column_order(std::move(merged).value(), settings.column_order, settings.strict_column_order);
  // A failed ordering leaves here too, since the value() call below needs a table.
  if (!ordered || !settings.deduplicate) return ordered;
  return deduplicate_rows(std::move(ordered).value());
}

Result<MergedFiles> merge_files(const std::vector<FileConfig>& files, const MergeSettings& settings) {
  if (files.empty()) return MergedFiles();
  // Loading answers a file that does not fit with its own text; what runs out after it
  // (stacking, the join, de-duplication) is answered here.
  return unless_out_of_memory(errors::not_enough_memory_to_merge(), [&]() -> Result<MergedFiles> {
    auto loaded = load_for_merge(files, settings);
    if (!loaded) return loaded.failure();
    auto table = combine_tables(std::move(loaded->tables), files, settings);
    if (!table) return table.failure();
    return MergedFiles{std::move(table).value(), loaded->first_file_delimiter};
  });
}

}  // namespace vexmar::merge
