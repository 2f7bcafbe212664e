// Row-level table operations shared by the merges: stacking tables and gathering cells.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "merge/table/table.h"

namespace vexmar::merge {

// Marks a gathered row that has no source row: all its cells are null.
constexpr uint32_t kNoRow = UINT32_MAX;

// The tables one below the other, each contributing a column for every name of `names`
// (null cells where it lacks the name). Cells are shared, not copied. `names` must be
// unique.
Table stack_tables(std::vector<Table> tables, const std::vector<std::string>& names);

// The cells of `source` at `rows`, in that order (kNoRow gives null); nulls cost nothing
// while they are most of a stretch.
ColumnCells gather_cells(const ColumnCells& source, const std::vector<uint32_t>& rows);

}  // namespace vexmar::merge
