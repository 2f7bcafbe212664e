// A sheet's used range: the smallest rectangle holding every cell with a value, row-major.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "parse/cell_value.h"
#include "parse/text_row.h"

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

struct CellRange {
  size_t width = 0;
  size_t height = 0;
  std::vector<CellValue> cells;  // height * width cells, row after row
  // Owners of the text the cells view (the range's own arena, and for readers with a shared
  // string table that table). Kept alive as long as the range.
  std::shared_ptr<const void> text_owner;

  const CellValue& at(size_t row, size_t column) const { return cells[row * width + column]; }
};

// Every row of the range as TextRows of exactly `width` texts, top to bottom.
std::vector<TextRow> range_to_rows(const CellRange& range);

}  // namespace vexmar::parse
