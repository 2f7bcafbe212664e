/*
 * Gathers a sheet's non-empty cells as a flat list, then lays them out as a dense row-by-row grid
 * cut to the smallest rectangle holding them. Adding only notes whether row-then-column order was
 * broken, so finishing sorts just when needed. Stored text lives in an owner object shared with
 * the finished range.
 */
#include "parse/range_builder.h"

#include <algorithm>
#include <string>

namespace vexmar::parse {

RangeBuilder::RangeBuilder(std::shared_ptr<const void> shared_text) : owners_(std::make_shared<Owners>()) {
  owners_->shared_text = std::move(shared_text);
}

std::string_view RangeBuilder::store(std::string_view text) { return owners_->arena.store(text); }

void RangeBuilder::add(uint32_t row, uint32_t column, CellValue value) {
  if (value.is_empty()) return;
  if (!cells_.empty()) {
    const Placed& last = cells_.back();
    if (row < last.row || (row == last.row && column <= last.column)) in_order_ = false;
  }
  cells_.push_back({row, column, value});
}

Result<CellRange> RangeBuilder::finish() {
  CellRange range;
  range.text_owner = owners_;
  if (cells_.empty()) return range;
  if (!in_order_) {
    // Stable, so that of two cells at one place the later one ends up last and wins below.
    std::stable_sort(cells_.begin(), cells_.end(), [](const Placed& a, const Placed& b) {
      return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
  }
  // In row order the end cells give the row bounds; columns need the full scan.
  uint32_t first_row = cells_.front().row;
  uint32_t last_row = cells_.back().row;
  uint32_t first_column = UINT32_MAX;
  uint32_t last_column = 0;
  for (const Placed& cell : cells_) {
    first_column = std::min(first_column, cell.column);
    last_column = std::max(last_column, cell.column);
  }
  // 64-bit sizes keep the product from wrapping: a full sheet is 2^34 cells.
  uint64_t height = uint64_t{last_row} - first_row + 1;
  uint64_t width = uint64_t{last_column} - first_column + 1;
  if (height * width > kMaxRangeCells) {
    return fail("Used range of " + std::to_string(height) + " rows by " + std::to_string(width) +
                " columns is too large");
  }
  range.width = static_cast<size_t>(width);
  range.height = static_cast<size_t>(height);
  range.cells.resize(range.width * range.height);
  for (const Placed& cell : cells_) {
    // Cells at (2,1) and (4,3) give a 3 by 3 grid, the second landing at 2 * 3 + 2 = 8.
    range.cells[(cell.row - first_row) * range.width + (cell.column - first_column)] = cell.value;
  }
  std::vector<Placed>().swap(cells_);
  return range;
}

}  // namespace vexmar::parse
