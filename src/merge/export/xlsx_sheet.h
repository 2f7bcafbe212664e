// The worksheet of an XLSX export: its cells planned before any of it is written (where they
// lie, the exact size of the XML), then its XML made in ranges of rows that can be made and
// compressed side by side.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "merge/export/parallel_deflate.h"
#include "merge/table/table.h"

namespace vexmar::merge {

// What every XML part of the package begins with.
constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

struct SheetPlan {
  const Table* table = nullptr;
  bool include_header = false;
  size_t offset = 0;      // worksheet row of the first data row
  size_t sheet_rows = 0;  // worksheet rows that can hold cells: rows past the limit hold none
  size_t columns = 0;     // table columns that can hold cells
  std::vector<std::string> letters;
  std::string head;  // the XML before the first row, with the dimension of the cells
  size_t rows_per_range = 1;
  size_t range_count = 1;
  uint64_t xml_size = 0;  // the bytes of the whole worksheet XML
};

// Plans the worksheet of `table` for a table that check_xlsx_limits accepts. Fails with
// "Header write error: " or "Cell write error: " followed by "String is not valid UTF-8." for
// the first such text in the order the cells are written.
Result<SheetPlan> plan_sheet(const Table& table, bool include_header);

// Appends the worksheet rows of `range` (0 .. range_count - 1) to `out` as XML, with the sheet's
// head before the first range and its tail after the last, compressing it piece by piece.
// The ranges joined in order are the worksheet XML, xml_size bytes.
Status write_sheet_range(const SheetPlan& plan, size_t range, DeflateRange& out);

}  // namespace vexmar::merge
