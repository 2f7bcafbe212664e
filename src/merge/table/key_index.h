// The first row of each distinct non-null key of a column, for the left join.
#pragma once

#include <cstdint>

#include "merge/table/row_hash_set.h"
#include "merge/table/table.h"

namespace vexmar::merge {

class KeyIndex {
 public:
  // `keys` must outlive the index.
  explicit KeyIndex(const ColumnCells& keys);

  // The first row whose key has the same text, or kNoRow (also for a null probe: null
  // matches nothing).
  uint32_t find(CellRef key) const;

 private:
  const ColumnCells& keys_;
  RowHashSet rows_;
};

}  // namespace vexmar::merge
