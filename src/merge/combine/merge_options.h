// The records a merge runs on, already decoded from the request: one input file's options, the
// choices of one merge and where its output goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

namespace vexmar::merge {

struct FileConfig {
  std::string path;
  uint64_t sheet_index = 0;
  uint64_t header_row = 0;
  bool skip_empty_rows = false;
  std::vector<std::string> excluded_columns;
};

enum class MergeDirection { Vertical, SideBySide };

// What a side-by-side merge does with a later file's column whose name is already taken.
enum class DuplicateColumns {
  Rename,  // to the name, "_" and the file's number
  Skip,    // left out
  Keep,    // kept under its name: the join drops it, the position mode fails on it
};

// The choices of one merge, however the request spelled them.
struct MergeSettings {
  MergeDirection direction = MergeDirection::Vertical;
  bool keep_unmatched = false;
  std::vector<std::string> selected_unmatched_columns{};
  DuplicateColumns duplicate_columns = DuplicateColumns::Keep;
  std::vector<std::string> join_columns{};
  bool deduplicate = false;
  std::vector<std::string> column_order{};
  bool strict_column_order = false;
};

enum class OutputFormat { Xlsx, Csv, Tsv, Txt };

// Where and how the merged table is written.
struct ExportSettings {
  std::string output_path;
  // The format, or the refusal of one the engine does not write, answered only once the
  // merge has run ("Unknown output format: ...").
  Result<OutputFormat> format = OutputFormat::Csv;
  bool include_header = false;
};

}  // namespace vexmar::merge
