// Small helpers for the merge tests: a scratch folder of tiny files, and tables as plain
// values for exact comparison. Only the tests include this header, so the helpers sit in the
// merge namespace itself and the tests use them without qualification.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "merge/combine/merge_options.h"
#include "merge/table/table.h"
#include "support/temp_dir.h"

namespace vexmar::merge {

using std::nullopt;
using test_support::TempDir;
using Names = std::vector<std::string>;

// Cells as values: nullopt is null.
using Cells = std::vector<std::vector<std::optional<std::string>>>;

inline Cells rows_of(const Table& table) {
  Cells rows(table.height());
  for (size_t row = 0; row < table.height(); ++row) {
    for (const auto& column : table.columns()) {
      CellRef cell = column.cells[row];
      rows[row].push_back(cell.is_null() ? std::nullopt
                                         : std::optional<std::string>(std::string(cell.text())));
    }
  }
  return rows;
}

inline FileConfig config_for(const std::string& path, uint64_t header_row = 0, bool skip_empty_rows = false,
                             std::vector<std::string> excluded = {}) {
  FileConfig config;
  config.path = path;
  config.header_row = header_row;
  config.skip_empty_rows = skip_empty_rows;
  config.excluded_columns = std::move(excluded);
  return config;
}

}  // namespace vexmar::merge
