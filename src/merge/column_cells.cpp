/*
 * Keeps a column as consecutive parts, each knowing its first row, so that reads find their part
 * by row number and appends only extend the list. append_part is the one place that adds parts and
 * advances the running size; append and gather_ascending build on it, which keeps the starts
 * without gaps and leaves empty parts out. Code that needs cells side by side goes through range,
 * which copies into the caller's buffer just when no single part of cells can serve.
 */
#include "merge/column_cells.h"

#include <algorithm>

#include "merge/parallel.h"

namespace vexmar::merge {

// Requires row < size(). With starts 0, 100 and 250, row 100 finds the part starting at 250 as the
// first one beyond it and steps back to the one starting at 100.
const ColumnCells::Part& ColumnCells::part_of(size_t row) const {
  if (parts_.size() == 1) return parts_[0];
  auto after = std::upper_bound(parts_.begin(), parts_.end(), row,
                                [](size_t r, const Part& part) { return r < part.start; });
  return *(after - 1);
}

CellRef ColumnCells::operator[](size_t row) const {
  const Part& part = part_of(row);
  return part.cells ? (*part.cells)[row - part.start] : CellRef::null();
}

const CellRef* ColumnCells::range(size_t begin, size_t end, CellVector& scratch) const {
  if (begin >= end) return scratch.data();
  const Part& part = part_of(begin);
  if (part.cells && end <= part.start + part.length) return part.cells->data() + (begin - part.start);
  scratch.clear();
  scratch.reserve(end - begin);
  // Over a part of 100 cells followed by 50 nulls, the range 90 to 120 copies 10 cells, then
  // writes out 20 nulls.
  for (size_t row = begin; row < end;) {
    const Part& current = part_of(row);
    size_t stop = std::min(end, current.start + current.length);
    if (current.cells) {
      auto first = current.cells->begin() + static_cast<long>(row - current.start);
      scratch.insert(scratch.end(), first, first + static_cast<long>(stop - row));
    } else {
      scratch.insert(scratch.end(), stop - row, CellRef::null());
    }
    row = stop;
  }
  return scratch.data();
}

void ColumnCells::append(const ColumnCells& other) {
  for (const auto& part : other.parts_) append_part(part.cells, part.length);
}

void ColumnCells::append_part(std::shared_ptr<const CellVector> cells, size_t null_count) {
  size_t length = cells ? cells->size() : null_count;
  if (length == 0) return;
  if (!cells && !parts_.empty() && !parts_.back().cells) {
    parts_.back().length += length;  // neighbouring null runs merge
  } else {
    parts_.push_back(Part{std::move(cells), size_, length});
  }
  size_ += length;
}

ColumnCells ColumnCells::gather_ascending(const std::vector<uint32_t>& rows) const {
  // For each part, the slice of `rows` that falls into it.
  std::vector<std::pair<size_t, size_t>> slices(parts_.size());
  for (size_t i = 0; i < parts_.size(); ++i) {
    const Part& part = parts_[i];
    // Both searches need `rows` ascending: parts of 100 and 50 rows split the rows 5, 99, 100, 120
    // into the slices [0, 2) and [2, 4).
    auto first = std::lower_bound(rows.begin(), rows.end(), part.start);
    auto last = std::lower_bound(first, rows.end(), part.start + part.length);
    slices[i] = {static_cast<size_t>(first - rows.begin()), static_cast<size_t>(last - rows.begin())};
  }
  std::vector<std::shared_ptr<const CellVector>> gathered(parts_.size());
  parallel_for(parts_.size(), [&](size_t i) {
    const Part& part = parts_[i];
    if (!part.cells) return;
    CellVector cells;
    cells.reserve(slices[i].second - slices[i].first);
    for (size_t k = slices[i].first; k < slices[i].second; ++k)
      cells.push_back((*part.cells)[rows[k] - part.start]);
    gathered[i] = std::make_shared<const CellVector>(std::move(cells));
  });
  ColumnCells result;
  // A run of nulls left `gathered[i]` null, so its slice length becomes the null count. Appending
  // waits until the parallel step is over and goes in part order, because each start comes from
  // the size reached so far.
  for (size_t i = 0; i < parts_.size(); ++i) {
    result.append_part(std::move(gathered[i]), slices[i].second - slices[i].first);
  }
  return result;
}

CellVector ColumnCells::flatten() const {
  CellVector flat;
  flat.reserve(size_);
  for (const auto& part : parts_) {
    if (part.cells)
      flat.insert(flat.end(), part.cells->begin(), part.cells->end());
    else
      flat.insert(flat.end(), part.length, CellRef::null());
  }
  return flat;
}

}  // namespace vexmar::merge
