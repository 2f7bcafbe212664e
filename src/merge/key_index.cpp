/*
 * Maps each key text to the first row that holds it. The constructor hashes cells in parallel into
 * one slot per row, then inserts rows one by one; find must hash the same way. Hash matches are
 * confirmed by comparing texts, and null keys are neither indexed nor found.
 */
#include "merge/key_index.h"

#include "merge/cell_hash.h"
#include "merge/parallel.h"
#include "merge/table_ops.h"

namespace vexmar::merge {

KeyIndex::KeyIndex(CellVector key_cells) : keys_(std::move(key_cells)), rows_(keys_.size()) {
  const CellVector& keys = keys_;
  std::vector<uint64_t> hashes(keys.size());
  constexpr size_t kBlock = 1 << 16;
  // Rounding up covers a short last block: 65,537 rows make two blocks, the second with one row.
  parallel_for((keys.size() + kBlock - 1) / kBlock, [&](size_t block) {
    size_t end = std::min(keys.size(), (block + 1) * kBlock);
    for (size_t row = block * kBlock; row < end; ++row) hashes[row] = hash_cell(keys[row]);
  });
  // Rows go in in order, so the row kept for a key is its first occurrence.
  for (size_t row = 0; row < keys.size(); ++row) {
    if (keys[row].is_null()) continue;
    std::string_view text = keys[row].text();
    rows_.insert(static_cast<uint32_t>(row), hashes[row],
                 [&](uint32_t other) { return keys_[other].text() == text; });
  }
}

uint32_t KeyIndex::find(CellRef key) const {
  if (key.is_null()) return kNoRow;
  std::string_view text = key.text();
  uint32_t row = rows_.find(hash_cell(key), [&](uint32_t other) { return keys_[other].text() == text; });
  return row == RowHashSet::kAbsent ? kNoRow : row;
}

}  // namespace vexmar::merge
