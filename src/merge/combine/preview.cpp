/*
 * Runs the full merge on a worker thread and turns the first rows of its result into pairs of
 * column name and text. The row limit cuts the finished table, so it does not shorten the loading
 * or the merging.
 */
#include "merge/combine/preview.h"

#include <algorithm>

#include "base/out_of_memory.h"
#include "merge/combine/merge_dispatch.h"
#include "merge/merge_errors.h"
#include "merge/worker_thread.h"

namespace vexmar::merge {

namespace {

PreviewRow next_preview_row(const Table& table, size_t row) {
  PreviewRow preview;
  preview.reserve(table.width());
  for (const auto& column : table.columns()) {
    CellRef cell = column.cells[row];
    preview.emplace_back(column.name, cell.is_null() ? std::string() : std::string(cell.text()));
  }
  return preview;
}

}  // namespace

std::vector<PreviewRow> frame_to_rows(const Table& table) {
  std::vector<PreviewRow> rows;
  rows.reserve(table.height());
  for (size_t row = 0; row < table.height(); ++row) rows.push_back(next_preview_row(table, row));
  return rows;
}

Result<std::vector<PreviewRow>> preview_worker(const std::vector<FileConfig>& files,
                                               const MergeSettings& settings) {
  auto merged = merge_files(files, settings);
  if (!merged) return merged.failure();
  Table head = std::move(merged->table);
  // A table of 40 rows keeps 40 and one of 5000 keeps 100. frame_to_rows reads up to height(), so
  // the cut must come before it.
  head.set_height(std::min(head.height(), kPreviewRowLimit));
  // merge_files guards only its own work, so building the strings gets a guard of its own with the
  // same text.
  return unless_out_of_memory(errors::not_enough_memory_to_merge(),
                              [&]() -> Result<std::vector<PreviewRow>> { return frame_to_rows(head); });
}

Result<std::vector<PreviewRow>> run_preview(std::vector<FileConfig> files, MergeSettings settings) {
  // The lambda refers to this call's own parameters, so it must have finished before this function
  // returns.
  return run_on_worker<std::vector<PreviewRow>>([&] { return preview_worker(files, settings); },
                                                errors::preview_thread_panicked());
}

}  // namespace vexmar::merge
