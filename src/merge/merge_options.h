// The records a merge runs on: one input file's options and the options of one export.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vexmar::merge {

struct FileConfig {
  std::string path;
  uint64_t sheet_index = 0;
  uint64_t header_row = 0;
  std::map<std::string, std::string> column_map;  // carried with the record, read nowhere
  bool skip_empty_rows = false;
  std::vector<std::string> excluded_columns;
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
