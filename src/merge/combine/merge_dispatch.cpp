#include "merge/combine/merge_dispatch.h"

#include "base/out_of_memory.h"
#include "merge/combine/column_order.h"
#include "merge/combine/dedup.h"
#include "merge/combine/side_by_side_merge.h"
#include "merge/combine/vertical_merge.h"
#include "merge/merge_errors.h"

namespace vexmar::merge {

MergeDirection merge_direction_of(const std::string& text) {
  return text == "horizontal" ? MergeDirection::SideBySide : MergeDirection::Vertical;
}

DuplicateColumns duplicate_columns_of(bool rename_duplicates, bool skip_duplicate_columns) {
  if (rename_duplicates) return DuplicateColumns::Rename;
  return skip_duplicate_columns ? DuplicateColumns::Skip : DuplicateColumns::Keep;
}

MergeSettings merge_settings_of(const ExportSettings& settings) {
  return MergeSettings{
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

namespace {

Result<Table> merge_loaded(const std::vector<FileConfig>& files, const MergeSettings& settings) {
  Result<Table> merged = Table();
  if (settings.direction == MergeDirection::SideBySide) {
    merged = merge_side_by_side(files, settings.duplicate_columns, settings.join_columns);
    if (!merged) return merged;
  } else {
    merged = merge_vertical(files, settings.keep_unmatched, settings.selected_unmatched_columns);
    if (!merged) return merged;
    drop_excluded_columns(*merged, files);
  }
  auto ordered =
      apply_column_order(std::move(merged).value(), settings.column_order, settings.strict_column_order);
  if (!ordered || !settings.deduplicate) return ordered;
  return deduplicate_rows(std::move(ordered).value());
}

}  // namespace

Result<Table> merge_files(const std::vector<FileConfig>& files, const MergeSettings& settings) {
  if (files.empty()) return Table();
  // Loading answers a file that does not fit with its own text; what runs out after it
  // (stacking, the join, de-duplication) is answered here.
  return unless_out_of_memory(errors::not_enough_memory_to_merge(),
                              [&] { return merge_loaded(files, settings); });
}

}  // namespace vexmar::merge
