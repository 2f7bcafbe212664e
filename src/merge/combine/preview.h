// The preview behind `get_preview`: the merge with a reduced set of choices, first 100 rows.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "merge/combine/merge_options.h"
#include "merge/table/table.h"

namespace vexmar::merge {

constexpr size_t kPreviewRowLimit = 100;

// One row: (column name, cell text) in column order; null cells give "".
using PreviewRow = std::vector<std::pair<std::string, std::string>>;

// Every row of the table as a PreviewRow, in row order.
std::vector<PreviewRow> frame_to_rows(const Table& table);

// The worker's body: merge_files, then the first 100 rows.
Result<std::vector<PreviewRow>> preview_worker(const std::vector<FileConfig>& files,
                                               const MergeSettings& settings);

// preview_worker on its own thread: "Failed to spawn thread: ...", "Preview thread
// panicked", or the worker's answer.
Result<std::vector<PreviewRow>> run_preview(std::vector<FileConfig> files, MergeSettings settings);

}  // namespace vexmar::merge
