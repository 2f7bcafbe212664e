// Helpers for the workbook reader tests: fixture paths and a sheet read as text rows.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "parse/workbooks/cell_range.h"
#include "parse/workbooks/workbook.h"

namespace vexmar::parse::testing {

inline std::string workbook_fixture(const std::string& name) {
  return std::string(VEXMAR_TEST_FIXTURES) + "/workbooks/" + name;
}

// The named sheet of a workbook as rows of cell texts, or the first failure text.
inline Result<std::vector<TextRow>> read_sheet_rows(const std::string& path, const std::string& sheet) {
  Result<std::unique_ptr<Workbook>> workbook = open_workbook(path);
  if (!workbook) return workbook.failure();
  Result<CellRange> range = (*workbook)->read_sheet(sheet);
  if (!range) return range.failure();
  return range_to_rows(*range);
}

// A read range spelled out for exact comparison: "{height}x{width}", then every value as
// "row,column,kind,text" in row order; or "read: " and the failure text.
inline std::string range_dump(const Result<CellRange>& range) {
  if (!range) return "read: " + range.error();
  std::string out = std::to_string(range->height) + 'x' + std::to_string(range->width) + '\n';
  for (size_t row = 0; row < range->height; ++row) {
    for (size_t at = range->row_starts[row]; at < range->row_starts[row + 1]; ++at) {
      const CellValue& value = range->values[at];
      out += std::to_string(row) + ',' + std::to_string(range->columns[at]) + ',' +
             std::to_string(static_cast<int>(value.kind())) + ',' + cell_to_text(value) + '\n';
    }
  }
  return out;
}

// The failure text of opening, or of reading the named sheet; empty when both succeed.
inline std::string read_failure(const std::string& path, const std::string& sheet) {
  Result<std::vector<TextRow>> rows = read_sheet_rows(path, sheet);
  return rows ? std::string() : rows.error();
}

}  // namespace vexmar::parse::testing
