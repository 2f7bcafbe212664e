// Hashing and comparing cells and rows by their bytes, null distinct from every text.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "merge/table/cell_ref.h"

namespace vexmar::merge {

inline uint64_t mix64(uint64_t x) {
  x ^= x >> 32;
  x *= 0xd6e8feb86659fd93ULL;
  x ^= x >> 32;
  x *= 0xd6e8feb86659fd93ULL;
  x ^= x >> 32;
  return x;
}

inline uint64_t hash_bytes(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  uint64_t h = 0x9E3779B97F4A7C15ULL ^ (n * 0xff51afd7ed558ccdULL);
  while (n >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    h = (h ^ word) * 0x9E3779B97F4A7C15ULL;
    h ^= h >> 29;
    p += 8;
    n -= 8;
  }
  uint64_t tail = 0;
  if (n > 0) std::memcpy(&tail, p, n);
  return mix64(h ^ tail ^ (uint64_t{n} << 59));
}

inline uint64_t hash_cell(CellRef cell) {
  return cell.is_null() ? 0x5bd1e9955bd1e995ULL : hash_bytes(cell.text());
}

// Null equals null here (grouping); the join treats null keys separately.
inline bool same_cell(CellRef a, CellRef b) {
  if (a.is_null() || b.is_null()) return a.is_null() == b.is_null();
  return a.text() == b.text();
}

// Folds one cell's hash into a row's: cheap and order-sensitive, since each cell hash is
// already well mixed. A row's hash goes through finish_hash once all its cells are in.
inline uint64_t combine_hash(uint64_t seed, uint64_t value) {
  return (std::rotl(seed, 23) ^ value) * 0x9E3779B97F4A7C15ULL;
}
inline uint64_t finish_hash(uint64_t seed) { return mix64(seed); }

}  // namespace vexmar::merge
