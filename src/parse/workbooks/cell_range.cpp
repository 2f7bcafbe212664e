/*
 * Stores cell text in chunks and reads a sparse range back. Cells lie in one run ordered by row,
 * and both readers use row_starts to find a row's slice.
 */
#include "parse/workbooks/cell_range.h"

#include <algorithm>
#include <cstring>

namespace vexmar::parse {

namespace {
constexpr size_t kChunkSize = size_t{64} * 1024;
}

std::string_view StringArena::store(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > kChunkSize / 4) {
    // Large texts get a chunk of their own so the current chunk's free room is not wasted.
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
    std::memcpy(chunks_.back().get(), text.data(), text.size());
    std::string_view stored(chunks_.back().get(), text.size());
    // The chunk being filled must stay last, as small texts go to chunks_.back(). Swapping moves
    // pointers, not bytes, so views hold. If the large chunk is the only one, capacity_ is still 0
    // and the next small text opens its own.
    if (chunks_.size() >= 2) std::swap(chunks_[chunks_.size() - 1], chunks_[chunks_.size() - 2]);
    return stored;
  }
  if (chunks_.empty() || capacity_ - used_ < text.size()) {
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunkSize));
    used_ = 0;
    capacity_ = kChunkSize;
  }
  char* at = chunks_.back().get() + used_;
  std::memcpy(at, text.data(), text.size());
  used_ += text.size();
  return {at, text.size()};
}

CellValue CellRange::at(size_t row, size_t column) const {
  auto first = columns.begin() + row_starts[row];
  auto last = columns.begin() + row_starts[row + 1];
  // Needs columns ascending within the row, and `row` below height.
  auto found = std::lower_bound(first, last, column);
  if (found == last || *found != column) return CellValue();
  return values[static_cast<size_t>(found - columns.begin())];
}

std::vector<TextRow> range_to_rows(const CellRange& range, size_t begin, size_t end) {
  end = std::min(end, range.height);
  std::vector<TextRow> rows;
  // Also covers height 0, where row_starts is empty and must not be indexed.
  if (begin >= end) return rows;
  rows.reserve(end - begin);
  for (size_t row_idx = begin; row_idx < end; ++row_idx) {
    TextRow row(range.width);
    for (size_t at = range.row_starts[row_idx]; at < range.row_starts[row_idx + 1]; ++at) {
      row[range.columns[at]] = cell_to_text(range.values[at]);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace vexmar::parse
