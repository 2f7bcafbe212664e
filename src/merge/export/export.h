// The work behind `merge_and_export`: merge on a worker thread, then write the chosen format.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "merge/combine/merge_options.h"

namespace vexmar::merge {

// Merges and writes; answers the output path, the merge's text, "Unknown output format: "
// + format, or a writer's text.
Result<std::string> export_merged(const std::vector<FileConfig>& files, const ExportSettings& settings);

// export_merged on its own thread: "Failed to spawn thread: ...", "Merge thread panicked",
// or its answer.
Result<std::string> spawn_merge_thread(std::vector<FileConfig> files, ExportSettings settings);

}  // namespace vexmar::merge
