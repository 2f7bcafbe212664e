#include "parse/text/utf8_validate.h"

#include <cstdint>
#include <cstring>

#include "base/unicode.h"
#include "parse/parse_errors.h"
#include "parse/text/utf8_validate_avx2.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vexmar::parse {

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ULL;

inline uint64_t load64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Checks the multi-byte sequence that starts at `pos` by the one set of UTF-8 rules.
struct SequenceCheck {
  size_t length;  // > 0: a valid sequence of this many bytes
  std::optional<Utf8Fault> fault;
};

inline SequenceCheck check_sequence(const unsigned char* s, size_t size, size_t pos) {
  Utf8Scalar scalar = decode_utf8(s + pos, size - pos);
  if (scalar.length == 0) return {0, Utf8Fault{pos, scalar.invalid_length}};
  return {scalar.length, std::nullopt};
}

// Bit k set when byte k of the 16 at `p` has its high bit set.
inline uint32_t non_ascii_mask16(const unsigned char* p) {
#ifdef __SSE2__
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
#else
  uint32_t mask = 0;
  for (int idx = 0; idx < 16; ++idx) mask |= static_cast<uint32_t>(p[idx] >> 7) << idx;
  return mask;
#endif
}

}  // namespace

std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes) {
  // An empty view may have no buffer at all, which the vector check's tail copy must not see.
  if (bytes.empty()) return std::nullopt;
  // Valid text, the common case, is confirmed by the vector check alone; only a faulty text
  // is scanned byte by byte to find where the fault lies.
  static const bool vector_check = avx2_available();
  if (vector_check && utf8_valid_avx2(bytes)) return std::nullopt;

  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  size_t pos = 0;
  // Delimited text is mostly ASCII with scattered multi-byte letters: skip ASCII 64 bytes at
  // a time, then 16, and go back to skipping right after each multi-byte sequence.
  while (pos + 16 <= size) {
    if (pos + 64 <= size &&
        ((load64(s + pos) | load64(s + pos + 8) | load64(s + pos + 16) | load64(s + pos + 24) |
          load64(s + pos + 32) | load64(s + pos + 40) | load64(s + pos + 48) | load64(s + pos + 56)) &
         kHighBits) == 0) {
      pos += 64;
      continue;
    }
    uint32_t mask = non_ascii_mask16(s + pos);
    if (mask == 0) {
      pos += 16;
      continue;
    }
    pos += static_cast<size_t>(__builtin_ctz(mask));
    // One or more sequences back to back.
    while (pos < size && s[pos] >= 0x80) {
      SequenceCheck check = check_sequence(s, size, pos);
      if (check.fault) return check.fault;
      pos += check.length;
    }
  }
  while (pos < size) {
    if (s[pos] < 0x80) {
      ++pos;
      continue;
    }
    SequenceCheck check = check_sequence(s, size, pos);
    if (check.fault) return check.fault;
    pos += check.length;
  }
  return std::nullopt;
}

std::string utf8_fault_text(const Utf8Fault& fault) {
  if (fault.length == 0) {
    return errors::incomplete_utf8_sequence(fault.valid_up_to);
  }
  return errors::invalid_utf8_sequence(fault.length, fault.valid_up_to);
}

}  // namespace vexmar::parse
