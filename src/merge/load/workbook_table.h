// A sheet's used range turned straight into table columns: no text per cell is made for the
// empty ones, runs of empty cells become runs of nulls, and text cells view the range's own
// text instead of copies.
#pragma once

#include <cstdint>
#include <vector>

#include "merge/table/table.h"
#include "parse/workbooks/cell_range.h"

namespace vexmar::merge {

struct RangeColumns {
  std::vector<Column> columns;
  size_t height = 0;
  std::vector<TextOwner> owners;  // keep the cells' text alive: the range's and new buffers
};

// The row at `header_row` of the range names one column per cell of the range's width (empty
// cells give the empty name); the rows after it are the data, each cell as cell_to_text would
// write it, null where the cell is empty or its text is. With `skip_empty_rows`, data rows
// whose every cell is blank (Unicode white space) are left out. Rows are turned in parallel
// stretches on up to `threads` threads. `header_row` must be below the range's height.
RangeColumns columns_from_range(const parse::CellRange& range, uint64_t header_row, bool skip_empty_rows,
                                size_t threads);

}  // namespace vexmar::merge
