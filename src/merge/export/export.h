// The work behind `merge_and_export`: merge on a worker thread, then write the chosen format.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "merge/combine/merge_options.h"

namespace vexmar::merge {

// Merges and writes; answers the output path, the merge's text, the refusal of the format,
// or a writer's text. Nothing is written when the merge fails.
Result<std::string> export_merged(const std::vector<FileConfig>& files, const MergeSettings& merge,
                                  const ExportSettings& output);

// export_merged on its own thread: "Failed to spawn thread: ...", "Merge thread panicked",
// or its answer.
Result<std::string> spawn_merge_thread(std::vector<FileConfig> files, MergeSettings merge,
                                       ExportSettings output);

}  // namespace vexmar::merge
