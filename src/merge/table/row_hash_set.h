// An open-addressing set of row numbers, keyed by hashes the caller computes and compared by
// the caller's equality: the core of the join's key index and of de-duplication.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexmar::merge {

class RowHashSet {
 public:
  static constexpr uint32_t kAbsent = UINT32_MAX;

  explicit RowHashSet(size_t expected) {
    size_t capacity = std::bit_ceil(std::max<size_t>(16, expected * 2));
    slots_.assign(capacity, Slot{kAbsent, 0});
    mask_ = capacity - 1;
  }

  // Adds `row` unless an equal row is present; answers the row now in the set for that value
  // (`row` itself when it was added). `same(other)` tells whether row `other` equals `row`.
  template <typename Same>
  uint32_t insert(uint32_t row, uint64_t hash, Same same) {
    uint32_t tag = static_cast<uint32_t>(hash >> 32);
    for (size_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
      Slot& s = slots_[slot];
      if (s.row == kAbsent) {
        s = Slot{row, tag};
        return row;
      }
      if (s.tag == tag && same(s.row)) return s.row;
    }
  }

  // The row equal to the probe, or kAbsent. `same(row)` compares a stored row with the probe.
  template <typename Same>
  uint32_t find(uint64_t hash, Same same) const {
    uint32_t tag = static_cast<uint32_t>(hash >> 32);
    for (size_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
      const Slot& s = slots_[slot];
      if (s.row == kAbsent) return kAbsent;
      if (s.tag == tag && same(s.row)) return s.row;
    }
  }

 private:
  struct Slot {
    uint32_t row;
    uint32_t tag;
  };
  std::vector<Slot> slots_;
  size_t mask_ = 0;
};

}  // namespace vexmar::merge
