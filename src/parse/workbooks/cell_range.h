// A sheet's used range: the smallest rectangle holding every cell with a value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "parse/text/text_row.h"
#include "parse/workbooks/cell_value.h"

namespace vexmar::parse {

// Owns the bytes that text cells point at. Chunks never move, so views stay valid while the
// arena lives.
class StringArena {
 public:
  std::string_view store(std::string_view text);

 private:
  std::vector<std::unique_ptr<char[]>> chunks_;
  size_t used_ = 0;
  size_t capacity_ = 0;
};

// The cells of a used range that hold a value, row after row; a cell that holds nothing takes
// no room, so a range of a few values far apart costs no more than those values.
struct CellRange {
  size_t width = 0;
  size_t height = 0;
  // The cells with a value, top to bottom and left to right within a row.
  std::vector<CellValue> values;
  // The column of each value within the range (a range is at most 16,384 columns wide).
  std::vector<uint16_t> columns;
  // height + 1 entries: the values of row r are [row_starts[r], row_starts[r + 1]). Empty
  // when height is 0.
  std::vector<uint32_t> row_starts;
  // Owners of the text the cells view (the range's own arena, and for readers with a shared
  // string table that table). Kept alive as long as the range.
  std::shared_ptr<const void> text_owner;

  size_t value_count() const { return values.size(); }
  // The cell at a place inside the range; an empty cell where it holds nothing.
  CellValue at(size_t row, size_t column) const;
};

// Rows [begin, end) of the range (clamped to its height) as TextRows of exactly `width`
// texts, top to bottom; empty cells give empty texts.
std::vector<TextRow> range_to_rows(const CellRange& range, size_t begin, size_t end);
// Every row of the range.
inline std::vector<TextRow> range_to_rows(const CellRange& range) {
  return range_to_rows(range, 0, range.height);
}

}  // namespace vexmar::parse
