// Collects the valued cells of one sheet in any order and turns them into its used range.
// Shared by the workbook readers so that every format bounds a sheet the same way.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "parse/workbooks/cell_range.h"

namespace vexmar::parse {

// The largest sheet a workbook can address (1,048,576 rows by 16,384 columns).
inline constexpr uint32_t kMaxSheetRows = 1u << 20;
inline constexpr uint32_t kMaxSheetColumns = 1u << 14;
// The largest used range, in cells (33 million), unless the reader allows more: a sheet with
// one value in A1 and one in its far corner spans far more and is refused. Within the bound a
// range costs memory by the values it holds, not by its size.
inline constexpr uint64_t kMaxRangeCells = 1ull << 25;

class RangeBuilder {
 public:
  // `shared_text` is kept alive with the range: the reader's shared string table, or null.
  // `max_cells` bounds the used range (at most 2^32 - 1: values are counted in 32 bits).
  explicit RangeBuilder(std::shared_ptr<const void> shared_text = nullptr,
                        uint64_t max_cells = kMaxRangeCells);

  // Stores text that cells will view for as long as the finished range lives.
  std::string_view store(std::string_view text);

  // Adds a cell at 0-based row and column (column below kMaxSheetColumns); empty cells are
  // dropped, a later cell at the same place wins. Once the range of what was added is too
  // large, cells are only counted into its size, no longer kept.
  void add(uint32_t row, uint32_t column, CellValue value);

  // Adds the cells of a builder that collected a later stretch of the same sheet, as if they
  // had been added here one by one, each `row_offset` rows further down (for a stretch whose
  // rows were counted from its own start; the caller keeps the moved rows within 32 bits); its
  // texts stay alive with this builder's range.
  void append(RangeBuilder&& later, uint32_t row_offset = 0);

  // The used range of every cell added. Fails with "Used range of {rows} rows by {columns}
  // columns is too large" beyond its bound of cells.
  Result<CellRange> finish();

 private:
  struct Owners {
    std::shared_ptr<const void> shared_text;
    StringArena arena;
    std::vector<std::shared_ptr<const Owners>> more;  // of appended builders
  };

  void grow_box(uint32_t first_row, uint32_t last_row, uint32_t first_column, uint32_t last_column);
  // Sorts the cells by place and keeps the last of each place.
  void compact();
  void release();

  std::shared_ptr<Owners> owners_;
  // The cells kept, in the order added (or sorted and unique after compact()).
  std::vector<uint32_t> rows_;
  std::vector<uint16_t> columns_;
  std::vector<CellValue> values_;
  bool in_order_ = true;  // strictly increasing places
  size_t compact_at_;
  uint64_t max_cells_;
  // The smallest rectangle around every cell added.
  bool any_ = false;
  bool too_large_ = false;
  uint32_t first_row_ = 0;
  uint32_t last_row_ = 0;
  uint32_t first_column_ = 0;
  uint32_t last_column_ = 0;
};

}  // namespace vexmar::parse
