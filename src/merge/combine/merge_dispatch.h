// The engine's one merge entry: load, merge in the chosen direction, order, de-duplicate.
#pragma once

#include <vector>

#include "base/result.h"
#include "merge/combine/merge_options.h"
#include "merge/load/load.h"
#include "merge/table/table.h"

namespace vexmar::merge {

// Every file loaded once, as the merge will use it: a side-by-side join keeps each file's key
// although the file excludes it. Texts: the loader's.
Result<LoadedFiles> load_for_merge(const std::vector<FileConfig>& files, const MergeSettings& settings);

// The loaded tables merged in the chosen direction, then ordered and de-duplicated. Texts:
// those of either merge, of the column order and of de-duplication.
Result<Table> combine_tables(std::vector<Table> tables, const std::vector<FileConfig>& files,
                             const MergeSettings& settings);

// The merged table, and the first file's delimiter that "txt" output uses (see LoadedFiles).
struct MergedFiles {
  Table table;
  parse::Delimiter first_file_delimiter = parse::Delimiter::Tab;
};

// Both steps; no files give a table without columns or rows at once. Running out of memory
// outside a file's own load answers "Not enough memory to merge the files".
Result<MergedFiles> merge_files(const std::vector<FileConfig>& files, const MergeSettings& settings);

}  // namespace vexmar::merge
