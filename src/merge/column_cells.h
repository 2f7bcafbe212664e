// The cells of one column: a list of shared parts, so that stacking tables, loading a file in
// parallel chunks and padding a column with nulls copy no cells. A part is a shared vector
// of cells, or a run of nulls that takes no memory.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "merge/cell_ref.h"

namespace vexmar::merge {

using CellVector = std::vector<CellRef>;

class ColumnCells {
 public:
  ColumnCells() = default;
  explicit ColumnCells(CellVector cells) {
    append_part(std::make_shared<const CellVector>(std::move(cells)), 0);
  }
  static ColumnCells nulls(size_t count) {
    ColumnCells column;
    column.append_part(nullptr, count);
    return column;
  }

  size_t size() const { return size_; }
  size_t part_count() const { return parts_.size(); }

  // Random access: direct for one part, a binary search over the parts otherwise.
  CellRef operator[](size_t row) const;

  // Cells [begin, end) side by side: a pointer into the part that holds them all, or into
  // `scratch` after copying when the range spans parts or lies in a run of nulls.
  const CellRef* range(size_t begin, size_t end, CellVector& scratch) const;

  // The other column's parts after this one's, shared.
  void append(const ColumnCells& other);
  // Appends a part: `cells`, or `null_count` nulls when `cells` is null.
  void append_part(std::shared_ptr<const CellVector> cells, size_t null_count);

  // The cells at `rows` (ascending), keeping runs of nulls as runs; parts are gathered in
  // parallel.
  ColumnCells gather_ascending(const std::vector<uint32_t>& rows) const;

  // The cells as one vector.
  CellVector flatten() const;

 private:
  struct Part {
    std::shared_ptr<const CellVector> cells;  // null: a run of nulls
    size_t start;                             // first row of the part in this column
    size_t length;
  };
  const Part& part_of(size_t row) const;

  std::vector<Part> parts_;
  size_t size_ = 0;
};

}  // namespace vexmar::merge
