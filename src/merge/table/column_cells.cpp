/*
 * Keeps a column as consecutive parts, and reads, joins, gathers and builds them while storing
 * long stretches of nulls cheaply. Parts enter through push_part, which sets a part's start to the
 * size so far, so starts ascend without gaps and part_of can find a row's part by binary search.
 * Inside a part, rows count from its start, which is why readers subtract it first. ColumnBuilder
 * fills a dense vector, turns sparse when gaps grow, and picks the final form in finish.
 */
#include "merge/table/column_cells.h"

#include <algorithm>

#include "base/concurrency.h"

namespace vexmar::merge {

namespace {

// Handed out for any range of up to this many rows inside a run of nulls, so reading such a
// column in blocks copies nothing (the engine reads columns in blocks of at most this size).
constexpr size_t kNullBlockCells = size_t{1} << 16;
const CellRef kNullBlock[kNullBlockCells] = {};

// The rows of a sparse part are 32-bit.
constexpr size_t kMaxSparseRows = UINT32_MAX;

CellRef sparse_cell(const SparseCells& sparse, size_t row) {
  auto found = std::lower_bound(sparse.rows.begin(), sparse.rows.end(), row);
  if (found == sparse.rows.end() || *found != row) return CellRef::null();
  return sparse.cells[static_cast<size_t>(found - sparse.rows.begin())];
}

// Writes the cells of rows [from, to) of a sparse part to `out`.
void expand_sparse(const SparseCells& sparse, size_t from, size_t to, CellRef* out) {
  std::fill(out, out + (to - from), CellRef::null());
  auto first = std::lower_bound(sparse.rows.begin(), sparse.rows.end(), from);
  auto last = std::lower_bound(first, sparse.rows.end(), to);
  for (auto at = first; at != last; ++at)
    out[*at - from] = sparse.cells[static_cast<size_t>(at - sparse.rows.begin())];
}

}  // namespace

// The first part starting after `row` comes right behind the one that holds it: with starts 0, 100
// and 250, row 100 finds the part at 250 and steps back to the one at 100. The column must not be
// empty, and `row` must lie below its size.
const ColumnCells::Part& ColumnCells::part_of(size_t row) const {
  if (parts_.size() == 1) return parts_[0];
  auto after = std::upper_bound(parts_.begin(), parts_.end(), row,
                                [](size_t r, const Part& part) { return r < part.start; });
  return *(after - 1);
}

CellRef ColumnCells::operator[](size_t row) const {
  const Part& part = part_of(row);
  if (part.cells) return (*part.cells)[row - part.start];
  if (part.sparse) return sparse_cell(*part.sparse, row - part.start);
  return CellRef::null();
}

const CellRef* ColumnCells::range(size_t begin, size_t end, CellVector& scratch) const {
  // Comes before part_of, which needs at least one part. The pointer answered for an empty range
  // may be null and must not be read.
  if (begin >= end) return scratch.data();
  const Part& first = part_of(begin);
  bool within_first = end <= first.start + first.length;
  if (within_first && first.cells) return first.cells->data() + (begin - first.start);
  if (within_first && !first.sparse && end - begin <= kNullBlockCells) return kNullBlock;
  // Reached by ranges that cross parts, lie in a sparse part or span more than 65536 nulls. The
  // pointer then lasts only until `scratch` is resized or destroyed.
  scratch.resize(end - begin);
  for (auto part = parts_.begin() + (&first - parts_.data()); part != parts_.end() && part->start < end;
       ++part) {
    // For cells [90, 120) over parts [0, 100) and [100, 250), the first pass copies rows 90 to 99
    // to offset 0, the second rows 100 to 119 to offset 10.
    size_t from = std::max(begin, part->start);
    size_t stop = std::min(end, part->start + part->length);
    CellRef* out = scratch.data() + (from - begin);
    if (part->cells) {
      auto cells = part->cells->begin() + static_cast<long>(from - part->start);
      std::copy(cells, cells + static_cast<long>(stop - from), out);
    } else if (part->sparse) {
      expand_sparse(*part->sparse, from - part->start, stop - part->start, out);
    } else {
      std::fill(out, out + (stop - from), CellRef::null());
    }
  }
  return scratch.data();
}

void ColumnCells::push_part(Part part) {
  size_t length = part.length;
  if (length == 0) return;
  bool null_run = !part.cells && !part.sparse;
  // all_null tests for a single part, so two null runs side by side would make it answer false.
  if (null_run && !parts_.empty() && !parts_.back().cells && !parts_.back().sparse) {
    parts_.back().length += length;  // neighbouring null runs merge
  } else {
    part.start = size_;
    parts_.push_back(std::move(part));
  }
  size_ += length;
}

void ColumnCells::append(const ColumnCells& other) {
  for (const auto& part : other.parts_) push_part(part);
}

void ColumnCells::append_part(std::shared_ptr<const CellVector> cells, size_t null_count) {
  size_t length = cells ? cells->size() : null_count;
  push_part(Part{std::move(cells), nullptr, 0, length});
}

void ColumnCells::append_sparse_part(std::shared_ptr<const SparseCells> cells, size_t length) {
  if (!cells || cells->cells.empty()) cells = nullptr;  // holds no cell: a run of nulls
  push_part(Part{nullptr, std::move(cells), 0, length});
}

ColumnCells ColumnCells::gather_ascending(const std::vector<uint32_t>& rows) const {
  // For each part, the slice of `rows` that falls into it.
  std::vector<std::pair<size_t, size_t>> slices(parts_.size());
  for (size_t i = 0; i < parts_.size(); ++i) {
    const Part& part = parts_[i];
    auto first = std::lower_bound(rows.begin(), rows.end(), part.start);
    auto last = std::lower_bound(first, rows.end(), part.start + part.length);
    slices[i] = {static_cast<size_t>(first - rows.begin()), static_cast<size_t>(last - rows.begin())};
  }
  std::vector<std::shared_ptr<const CellVector>> dense(parts_.size());
  std::vector<std::shared_ptr<const SparseCells>> sparse(parts_.size());
  // Each task writes only its own slots of `dense` and `sparse`. Appending waits until afterwards
  // because a part's start depends on the lengths before it.
  parallel_for(parts_.size(), [&](size_t i) {
    const Part& part = parts_[i];
    auto [first, last] = slices[i];
    if (part.cells) {
      CellVector cells;
      cells.reserve(last - first);
      for (size_t k = first; k < last; ++k) cells.push_back((*part.cells)[rows[k] - part.start]);
      dense[i] = std::make_shared<const CellVector>(std::move(cells));
    } else if (part.sparse) {
      const auto& held = part.sparse->rows;
      SparseCells kept;
      auto at = held.begin();
      for (size_t k = first; k < last; ++k) {
        size_t row = rows[k] - part.start;
        // Resumes at the last position, as both lists ascend, and does not step past a hit, so a
        // row listed twice is found twice.
        at = std::lower_bound(at, held.end(), row);
        if (at == held.end()) break;
        if (*at != row) continue;
        // Rows are renumbered within the slice: for a part starting at 100 that holds a cell in
        // its row 7, `rows` {5, 103, 107} gives the slice [1, 3), and 107 is kept as row 1.
        kept.rows.push_back(static_cast<uint32_t>(k - first));
        kept.cells.push_back(part.sparse->cells[static_cast<size_t>(at - held.begin())]);
      }
      sparse[i] = std::make_shared<const SparseCells>(std::move(kept));
    }
  });
  ColumnCells result;
  for (size_t i = 0; i < parts_.size(); ++i) {
    size_t count = slices[i].second - slices[i].first;
    if (sparse[i])
      result.append_sparse_part(std::move(sparse[i]), count);
    else
      result.append_part(std::move(dense[i]), count);
  }
  return result;
}

CellVector ColumnCells::flatten() const {
  CellVector flat;
  flat.reserve(size_);
  for (const auto& part : parts_) {
    if (part.cells) {
      flat.insert(flat.end(), part.cells->begin(), part.cells->end());
    } else {
      flat.resize(flat.size() + part.length);
      if (part.sparse) expand_sparse(*part.sparse, 0, part.length, flat.data() + part.start);
    }
  }
  return flat;
}

void ColumnBuilder::put_slow(size_t row, CellRef cell) {
  if (!sparse_) {
    // Rows before `row` were given no cell. Nulls stand in for them while they stay a third
    // of the column at most, where a dense column costs no more than a sparse one would.
    size_t gap = row - cells_.size();
    // With 10 cells stored and none padded, row 15 leaves a gap of 5 and is padded (15 <= 16),
    // while row 16 leaves 6 and turns the column sparse (18 > 17). Rows from kMaxSparseRows on
    // stay dense whatever the gap.
    bool pad = (padded_ + gap) * 3 <= row + 1 || row >= kMaxSparseRows;
    if (pad) {
      cells_.resize(row, CellRef::null());
      padded_ += gap;
      cells_.push_back(cell);
      return;
    }
    make_sparse();
  } else if (row >= kMaxSparseRows) {
    make_dense(row);
    cells_.push_back(cell);
    return;
  }
  if (cell.is_null()) return;
  rows_.push_back(static_cast<uint32_t>(row));
  cells_.push_back(cell);
}

void ColumnBuilder::make_sparse() {
  size_t kept = 0;
  rows_.clear();
  for (size_t row = 0; row < cells_.size(); ++row) {
    if (cells_[row].is_null()) continue;
    rows_.push_back(static_cast<uint32_t>(row));
    // `kept` never passes `row`, so compacting in place overwrites no cell still to be read.
    cells_[kept++] = cells_[row];
  }
  cells_.resize(kept);
  sparse_ = true;
}

void ColumnBuilder::make_dense(size_t rows) {
  CellVector dense(rows, CellRef::null());
  for (size_t k = 0; k < rows_.size(); ++k) dense[rows_[k]] = cells_[k];
  padded_ = rows - rows_.size();  // empty cells that were given count as padding here
  cells_ = std::move(dense);
  rows_ = {};
  sparse_ = false;
}

ColumnCells ColumnBuilder::finish(size_t rows) {
  ColumnCells column;
  if (sparse_) {
    // Dense as soon as it costs no more: 8 bytes a row against 12 a held cell.
    if (cells_.size() * 3 >= rows * 2) {
      make_dense(rows);
    } else {
      auto sparse = std::make_shared<SparseCells>();
      rows_.shrink_to_fit();
      cells_.shrink_to_fit();
      sparse->rows = std::move(rows_);
      sparse->cells = std::move(cells_);
      column.append_sparse_part(std::move(sparse), rows);
      return column;
    }
  }
  // `rows` must not be less than the rows stored, or this wraps around. Of 100 rows, 70 stored
  // without padding are topped up with 30 nulls (90 <= 100); 60 stored leave 40 as a run of nulls
  // (120 > 100).
  size_t gap = rows - cells_.size();
  if (gap > 0 && (padded_ + gap) * 3 <= rows) {
    cells_.resize(rows, CellRef::null());
    gap = 0;
  }
  if (!cells_.empty()) column.append_part(std::make_shared<const CellVector>(std::move(cells_)), 0);
  column.append_part(nullptr, gap);
  return column;
}

}  // namespace vexmar::merge
