/*
 * Gathers the non-empty cells of a sheet into parallel row, column and value vectors and turns
 * them into a row-indexed range. Cells enter one by one or as a whole later builder, and either
 * way the bounding box grows first. A flag tracks whether positions still strictly increase by
 * row, then column; sorting happens only when that breaks. Once the box passes the bound the cells
 * are freed, but the box keeps growing so the failure can give its size. Finishing moves the cells
 * out, so it comes last.
 */
#include "parse/workbooks/range_builder.h"

#include <algorithm>
#include <cassert>
#include <numeric>
#include <string>

#include "parse/parse_errors.h"

namespace vexmar::parse {

namespace {
// Cells out of order are sorted and their repeats dropped once this many are kept, and again
// whenever the count has doubled: a sheet naming one cell over and over keeps a few cells,
// not every repeat.
constexpr size_t kCompactFrom = size_t{1} << 20;
}  // namespace

RangeBuilder::RangeBuilder(std::shared_ptr<const void> shared_text, uint64_t max_cells)
    : owners_(std::make_shared<Owners>()),
      compact_at_(kCompactFrom),
      max_cells_(std::min<uint64_t>(max_cells, UINT32_MAX)) {
  owners_->shared_text = std::move(shared_text);
}

// The returned view points into the arena held by owners_, which finish() hands to the range as
// its text_owner.
std::string_view RangeBuilder::store(std::string_view text) { return owners_->arena.store(text); }

void RangeBuilder::grow_box(uint32_t first_row, uint32_t last_row, uint32_t first_column,
                            uint32_t last_column) {
  if (!any_) {
    any_ = true;
    first_row_ = first_row;
    last_row_ = last_row;
    first_column_ = first_column;
    last_column_ = last_column;
  } else {
    first_row_ = std::min(first_row_, first_row);
    last_row_ = std::max(last_row_, last_row);
    first_column_ = std::min(first_column_, first_column);
    last_column_ = std::max(last_column_, last_column);
  }
  // The bound is on the box, not on the cells kept: two cells at (0, 0) and (999, 99) count as
  // 1000 * 100 = 100000.
  uint64_t height = uint64_t{last_row_} - first_row_ + 1;
  uint64_t width = uint64_t{last_column_} - first_column_ + 1;
  if (!too_large_ && height * width > max_cells_) {
    too_large_ = true;
    release();
  }
}

void RangeBuilder::release() {
  // Swapping with a temporary gives the memory back; clear() would keep the capacity.
  std::vector<uint32_t>().swap(rows_);
  std::vector<uint16_t>().swap(columns_);
  std::vector<CellValue>().swap(values_);
}

void RangeBuilder::add(uint32_t row, uint32_t column, CellValue value) {
  if (value.is_empty()) return;
  assert(column < kMaxSheetColumns);
  grow_box(row, row, column, column);
  if (too_large_) return;
  // An equal position also counts as out of order, so that compact() runs and drops the repeat.
  if (!rows_.empty() && (row < rows_.back() || (row == rows_.back() && column <= columns_.back()))) {
    in_order_ = false;
  }
  rows_.push_back(row);
  columns_.push_back(static_cast<uint16_t>(column));
  values_.push_back(value);
  if (!in_order_ && values_.size() >= compact_at_) compact();
}

void RangeBuilder::append(RangeBuilder&& later, uint32_t row_offset) {
  // Taken before any early return, because the appended values may view text that these owners
  // keep alive.
  owners_->more.push_back(std::move(later.owners_));
  if (!later.any_) return;
  if (row_offset != 0) {
    later.first_row_ += row_offset;
    later.last_row_ += row_offset;
    for (uint32_t& row : later.rows_) row += row_offset;
  }
  grow_box(later.first_row_, later.last_row_, later.first_column_, later.last_column_);
  // The later builder has already dropped its cells, so the joined range could not be complete.
  if (later.too_large_ && !too_large_) {
    too_large_ = true;
    release();
  }
  if (too_large_) return;
  if (later.rows_.empty()) return;
  bool seam_in_order = rows_.empty() || later.rows_.front() > rows_.back() ||
                       (later.rows_.front() == rows_.back() && later.columns_.front() > columns_.back());
  in_order_ = in_order_ && later.in_order_ && seam_in_order;
  rows_.insert(rows_.end(), later.rows_.begin(), later.rows_.end());
  columns_.insert(columns_.end(), later.columns_.begin(), later.columns_.end());
  values_.insert(values_.end(), later.values_.begin(), later.values_.end());
  later.release();
  if (!in_order_ && values_.size() >= compact_at_) compact();
}

void RangeBuilder::compact() {
  std::vector<uint32_t> order(values_.size());
  std::iota(order.begin(), order.end(), 0u);
  // Stable, so that of two cells at one place the later one ends up last and is kept.
  std::stable_sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
    return rows_[a] != rows_[b] ? rows_[a] < rows_[b] : columns_[a] < columns_[b];
  });
  std::vector<uint32_t> rows;
  std::vector<uint16_t> columns;
  std::vector<CellValue> values;
  for (size_t i = 0; i < order.size(); ++i) {
    uint32_t at = order[i];
    // Places (2,1), (0,3), (2,1) sort to indices 1, 0, 2; index 0 is followed by its own place and
    // is skipped, leaving 1 and 2.
    bool repeated =
        i + 1 < order.size() && rows_[order[i + 1]] == rows_[at] && columns_[order[i + 1]] == columns_[at];
    if (repeated) continue;
    rows.push_back(rows_[at]);
    columns.push_back(columns_[at]);
    values.push_back(values_[at]);
  }
  rows_.swap(rows);
  columns_.swap(columns);
  values_.swap(values);
  in_order_ = true;
  compact_at_ = std::max(kCompactFrom, values_.size() * 2);
}

Result<CellRange> RangeBuilder::finish() {
  CellRange range;
  range.text_owner = owners_;
  if (!any_) return range;
  uint64_t height = uint64_t{last_row_} - first_row_ + 1;
  uint64_t width = uint64_t{last_column_} - first_column_ + 1;
  if (too_large_) {
    return fail(errors::used_range_too_large(height, width));
  }
  if (!in_order_) compact();
  range.width = static_cast<size_t>(width);
  range.height = static_cast<size_t>(height);
  range.row_starts.assign(range.height + 1, 0);
  // Counts go one slot late so the running sum yields starts: rows 5, 5, 7 give 0, 2, 0, 1, then
  // 0, 2, 2, 3, and row 6 is the empty span 2 to 2.
  for (uint32_t row : rows_) ++range.row_starts[row - first_row_ + 1];
  std::partial_sum(range.row_starts.begin(), range.row_starts.end(), range.row_starts.begin());
  for (uint16_t& column : columns_) column = static_cast<uint16_t>(column - first_column_);
  range.values = std::move(values_);
  range.columns = std::move(columns_);
  release();
  return range;
}

}  // namespace vexmar::parse
