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

// The failure text of opening, or of reading the named sheet; empty when both succeed.
inline std::string read_failure(const std::string& path, const std::string& sheet) {
  Result<std::vector<TextRow>> rows = read_sheet_rows(path, sheet);
  return rows ? std::string() : rows.error();
}

}  // namespace vexmar::parse::testing
