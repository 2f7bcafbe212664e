// One cell of a table: a view into text that the table's buffers own, or null.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vexmar::merge {

// Eight bytes per cell, so a table of millions of rows costs little beyond its text: the low
// 48 bits hold the address of the text (user-space addresses fit in 48 bits on the 64-bit
// targets we build for), the high 16 bits its length. A text of kLongLength bytes or more is
// stored behind an 8-byte length prefix and flagged by the length field kLongLength. The
// all-zero value is null; an empty text has a non-zero address.
class CellRef {
 public:
  static constexpr uint64_t kLongLength = 0xFFFF;

  CellRef() = default;
  static CellRef null() { return CellRef(); }

  // A view of `length` (< kLongLength) bytes at `data`.
  static CellRef short_text(const char* data, size_t length) {
    static const char empty = 0;
    if (data == nullptr) data = &empty;
    return CellRef(address_bits(data) | (static_cast<uint64_t>(length) << 48));
  }
  // `prefixed` points at an 8-byte length followed by the bytes.
  static CellRef long_text(const char* prefixed) {
    return CellRef(address_bits(prefixed) | (kLongLength << 48));
  }

  static bool fits_short(size_t length) { return length < kLongLength; }

  bool is_null() const { return bits_ == 0; }
  std::string_view text() const {
    const char* address = reinterpret_cast<const char*>(bits_ & kAddressMask);
    uint64_t length = bits_ >> 48;
    if (length != kLongLength) return {address, static_cast<size_t>(length)};
    uint64_t long_length;
    std::memcpy(&long_length, address, sizeof long_length);
    return {address + sizeof long_length, static_cast<size_t>(long_length)};
  }
  // Null or empty: the cells that writers leave out.
  bool is_null_or_empty() const { return is_null() || (bits_ >> 48) == 0; }

 private:
  static constexpr uint64_t kAddressMask = (uint64_t{1} << 48) - 1;
  explicit CellRef(uint64_t bits) : bits_(bits) {}
  static uint64_t address_bits(const char* p) {
    assert((reinterpret_cast<uintptr_t>(p) & ~kAddressMask) == 0);
    return reinterpret_cast<uintptr_t>(p) & kAddressMask;
  }

  uint64_t bits_ = 0;
};

static_assert(sizeof(CellRef) == 8);

}  // namespace vexmar::merge
