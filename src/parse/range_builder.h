// Collects the valued cells of one sheet in any order and turns them into its used range.
// Shared by the workbook readers so that every format bounds a sheet the same way.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "parse/cell_range.h"

namespace vexmar::parse {

// The largest sheet a workbook can address (1,048,576 rows by 16,384 columns).
inline constexpr uint32_t kMaxSheetRows = 1u << 20;
inline constexpr uint32_t kMaxSheetColumns = 1u << 14;
// Most cells a used range may hold (512 MiB of cells, 33 million): a sheet with one value in
// A1 and one in its far corner must not make us allocate the whole grid.
inline constexpr uint64_t kMaxRangeCells = 1ull << 25;

class RangeBuilder {
 public:
  // `shared_text` is kept alive with the range: the reader's shared string table, or null.
  explicit RangeBuilder(std::shared_ptr<const void> shared_text = nullptr);

  // Stores text that cells will view for as long as the finished range lives.
  std::string_view store(std::string_view text);

  // Adds a cell at 0-based row and column (within the sheet limits above); empty cells are
  // dropped, a later cell at the same place wins.
  void add(uint32_t row, uint32_t column, CellValue value);

  // The used range of every cell added. Fails with "Used range of {rows} rows by {columns}
  // columns is too large" beyond kMaxRangeCells.
  Result<CellRange> finish();

 private:
  struct Placed {
    uint32_t row;
    uint32_t column;
    CellValue value;
  };
  struct Owners {
    std::shared_ptr<const void> shared_text;
    StringArena arena;
  };

  std::shared_ptr<Owners> owners_;
  std::vector<Placed> cells_;
  bool in_order_ = true;
};

}  // namespace vexmar::parse
