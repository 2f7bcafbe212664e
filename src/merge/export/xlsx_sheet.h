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
  // At least the bytes of the whole worksheet XML; exactly those when exact_size.
  uint64_t max_xml_size = 0;
  bool exact_size = false;
};

// Below this bound of its size a sheet's ZIP entry is far from needing the ZIP64 form (4 GiB,
// what its compressed data may add beyond its size included); from it on, the size decides
// the form and is measured exactly.
constexpr uint64_t kMeasureSheetFrom = uint64_t{3} << 30;

// Plans the worksheet of `table` for a table that check_xlsx_limits accepts. Its size is a
// bound from the cells' lengths, or, when that bound reaches `measure_from`, measured exactly
// (which costs a pass over every text).
SheetPlan plan_sheet(const Table& table, bool include_header, uint64_t measure_from = kMeasureSheetFrom);

// Appends the worksheet rows of `range` (0 .. range_count - 1) to `out` as XML, with the sheet's
// head before the first range and its tail after the last, compressing it piece by piece.
// The ranges joined in order are the worksheet XML. Fails with "Header write error: " or
// "Cell write error: " followed by "String is not valid UTF-8.".
Status write_sheet_range(const SheetPlan& plan, size_t range, DeflateRange& out);

}  // namespace vexmar::merge
