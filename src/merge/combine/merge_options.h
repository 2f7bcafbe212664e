// The records a merge runs on: one input file's options, the choices of one merge and the
// options of one export.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

struct ExportSettings {
  std::string output_path;
  std::string format;
  bool include_header = false;
  bool deduplicate = false;
  std::string merge_direction;
  bool keep_unmatched = false;
  std::vector<std::string> selected_unmatched_columns;
  bool rename_duplicates = false;
  bool skip_duplicate_columns = false;
  std::vector<std::string> join_columns;
  std::vector<std::string> column_order;
  bool strict_column_order = false;
};

}  // namespace vexmar::merge
