/*
 * Copies cell text into chunks that stay in place, and turns a cell range into rows of text. Small
 * texts are packed one after another into the last chunk; those above 16 KiB get their own.
 */
#include "parse/cell_range.h"

#include <cstring>

namespace vexmar::parse {

namespace {
constexpr size_t kChunkSize = 64 * 1024;
}

std::string_view StringArena::store(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > kChunkSize / 4) {
    // Large texts get a chunk of their own so the current chunk's free room is not wasted.
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
    std::memcpy(chunks_.back().get(), text.data(), text.size());
    std::string_view stored(chunks_.back().get(), text.size());
    // used_ and capacity_ describe the last chunk, so the one being filled must stay last.
    // Swapping moves the owning pointers, not the bytes, so views remain valid.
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

std::vector<TextRow> range_to_rows(const CellRange& range) {
  std::vector<TextRow> rows;
  rows.reserve(range.height);
  for (size_t row_idx = 0; row_idx < range.height; ++row_idx) {
    TextRow row;
    row.reserve(range.width);
    for (size_t column_idx = 0; column_idx < range.width; ++column_idx) {
      row.push_back(cell_to_text(range.at(row_idx, column_idx)));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace vexmar::parse
