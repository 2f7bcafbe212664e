#include "parse/utf8_validate.h"

#include <cstdint>
#include <cstring>

namespace vexmar::parse {

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ULL;

inline uint64_t load64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Checks the multi-byte sequence that starts at `pos`. Answers its length, or a fault. Each
// byte is judged as it is reached, so a bad second byte is a one-byte fault even when the
// text ends right after it.
struct SequenceCheck {
  size_t length;  // > 0: a valid sequence of this many bytes
  std::optional<Utf8Fault> fault;
};

inline SequenceCheck check_sequence(const unsigned char* s, size_t size, size_t pos) {
  unsigned char lead = s[pos];
  size_t width;
  unsigned char second_low = 0x80, second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    width = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    width = 3;
    if (lead == 0xE0) second_low = 0xA0;        // no overlong forms
    if (lead == 0xED) second_high = 0x9F;       // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    width = 4;
    if (lead == 0xF0) second_low = 0x90;        // no overlong forms
    if (lead == 0xF4) second_high = 0x8F;       // nothing above U+10FFFF
  } else {
    return {0, Utf8Fault{pos, 1}};
  }
  for (size_t k = 1; k < width; ++k) {
    if (pos + k >= size) return {0, Utf8Fault{pos, 0}};
    unsigned char b = s[pos + k];
    bool fits = k == 1 ? (b >= second_low && b <= second_high) : is_continuation(b);
    if (!fits) return {0, Utf8Fault{pos, k}};
  }
  return {width, std::nullopt};
}

}  // namespace

std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  size_t pos = 0;
  while (pos < size) {
    // Most delimited text is ASCII: skip it 32 bytes at a time.
    while (pos + 32 <= size) {
      uint64_t any_high = (load64(s + pos) | load64(s + pos + 8) | load64(s + pos + 16) | load64(s + pos + 24)) & kHighBits;
      if (any_high != 0) break;
      pos += 32;
    }
    while (pos + 8 <= size) {
      uint64_t high = load64(s + pos) & kHighBits;
      if (high != 0) {
        pos += static_cast<size_t>(__builtin_ctzll(high)) / 8;
        break;
      }
      pos += 8;
    }
    // Non-ASCII runs (and the tail) byte by byte, back to the fast path after a few ASCII bytes.
    size_t ascii_run = 0;
    while (pos < size && ascii_run < 16) {
      unsigned char lead = s[pos];
      if (lead < 0x80) {
        ++pos;
        ++ascii_run;
        continue;
      }
      ascii_run = 0;
      SequenceCheck check = check_sequence(s, size, pos);
      if (check.fault) return check.fault;
      pos += check.length;
    }
  }
  return std::nullopt;
}

std::string utf8_fault_text(const Utf8Fault& fault) {
  if (fault.length == 0) {
    return "incomplete utf-8 byte sequence from index " + std::to_string(fault.valid_up_to);
  }
  return "invalid utf-8 sequence of " + std::to_string(fault.length) + " bytes from index " +
         std::to_string(fault.valid_up_to);
}

}  // namespace vexmar::parse
