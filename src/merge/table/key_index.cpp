/*
 * Indexes a column's keys by hash and answers the first row with a given text; the set stores only
 * row numbers and part of the hash, so both insert and find read the text back through keys_.
 */
#include "merge/table/key_index.h"

#include <algorithm>

#include "merge/table/cell_hash.h"
#include "merge/table/table_ops.h"

namespace vexmar::merge {

KeyIndex::KeyIndex(const ColumnCells& keys) : keys_(keys), rows_(keys.size()) {
  constexpr size_t kBlock = 1 << 16;
  CellVector scratch;
  // Rows go in in order, so the row kept for a key is its first occurrence.
  for (size_t begin = 0; begin < keys.size(); begin += kBlock) {
    size_t end = std::min(keys.size(), begin + kBlock);
    const CellRef* cells = keys.range(begin, end, scratch);
    for (size_t row = begin; row < end; ++row) {
      CellRef key = cells[row - begin];
      if (key.is_null()) continue;
      std::string_view text = key.text();
      // `scratch` may already hold a later block than the one with row `other`, so the comparison
      // goes through keys_ and not `cells`.
      rows_.insert(static_cast<uint32_t>(row), hash_cell(key),
                   [&](uint32_t other) { return keys_[other].text() == text; });
    }
  }
}

uint32_t KeyIndex::find(CellRef key) const {
  if (key.is_null()) return kNoRow;
  std::string_view text = key.text();
  uint32_t row = rows_.find(hash_cell(key), [&](uint32_t other) { return keys_[other].text() == text; });
  return row == RowHashSet::kAbsent ? kNoRow : row;
}

}  // namespace vexmar::merge
