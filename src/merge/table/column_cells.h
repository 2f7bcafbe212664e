// The cells of one column: a list of shared parts, so that stacking tables, loading a file in
// parallel chunks and padding a column with nulls copy no cells. A part is a shared vector
// of cells, a sparse part (the few rows that hold a cell, the rest null), or a run of nulls
// that takes no memory.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "merge/table/cell_ref.h"

namespace vexmar::merge {

using CellVector = std::vector<CellRef>;

// A stretch of a column where most rows are null: the rows that hold a cell (ascending,
// counted from the stretch's start) and their cells.
struct SparseCells {
  std::vector<uint32_t> rows;
  CellVector cells;
};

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
  // True when no row holds a cell (neighbouring runs of nulls are one part).
  bool all_null() const {
    return parts_.empty() || (parts_.size() == 1 && !parts_[0].cells && !parts_[0].sparse);
  }

  // Random access: direct for one part, a binary search over the parts otherwise (and over
  // the rows of a sparse part).
  CellRef operator[](size_t row) const;

  // Cells [begin, end) side by side: a pointer into the part that holds them all, into a
  // shared block of nulls for a short range inside a run of nulls, or into `scratch` after
  // copying otherwise.
  const CellRef* range(size_t begin, size_t end, CellVector& scratch) const;

  // The other column's parts after this one's, shared.
  void append(const ColumnCells& other);
  // Appends a part: `cells`, or `null_count` nulls when `cells` is null.
  void append_part(std::shared_ptr<const CellVector> cells, size_t null_count);
  // Appends a sparse part of `length` rows (`length` > every row it lists).
  void append_sparse_part(std::shared_ptr<const SparseCells> cells, size_t length);

  // The cells at `rows` (ascending), keeping runs of nulls as runs and sparse parts sparse;
  // parts are gathered in parallel.
  ColumnCells gather_ascending(const std::vector<uint32_t>& rows) const;

  // The cells as one vector.
  CellVector flatten() const;

 private:
  struct Part {
    std::shared_ptr<const CellVector> cells;    // a dense part
    std::shared_ptr<const SparseCells> sparse;  // a sparse part; both null: a run of nulls
    size_t start;                               // first row of the part in this column
    size_t length;
  };
  const Part& part_of(size_t row) const;
  void push_part(Part part);

  std::vector<Part> parts_;
  size_t size_ = 0;
};

// Builds a stretch of one column row by row, where a row may hold no cell for the column at
// all (a record shorter than the header, a join row without a match). Rows without a cell
// cost nothing while they are most of the stretch, so a file whose records are far shorter
// than its header costs memory for the cells it holds, not for its width times its length.
class ColumnBuilder {
 public:
  void reserve(size_t rows) { cells_.reserve(rows); }

  // The cell of `row` (ascending from 0, each row at most once); rows never given are null.
  void put(size_t row, CellRef cell) {
    if (!sparse_ && row == cells_.size()) {
      cells_.push_back(cell);
      return;
    }
    put_slow(row, cell);
  }

  // The column of `rows` rows: dense, sparse or a run of nulls, whichever holds it in the
  // least memory.
  ColumnCells finish(size_t rows);

 private:
  void put_slow(size_t row, CellRef cell);
  void make_sparse();
  void make_dense(size_t rows);

  CellVector cells_;            // dense: the cell of row i at i; sparse: the non-null cells
  std::vector<uint32_t> rows_;  // sparse: the row of each cell
  size_t padded_ = 0;           // dense: nulls stored for rows that were given no cell
  bool sparse_ = false;
};

}  // namespace vexmar::merge
