/*
 * Checks UTF-8 in 32-byte vectors and gathers faults in one mask, giving a single yes or no for
 * the text. utf8_valid_avx2 feeds a Checker 64 bytes at a time in text order, then a padded tail,
 * and finish() reads the mask. The Checker keeps the previous vector because a sequence may
 * straddle the border. Without x86 both public functions are stubs that answer false.
 */
#include "parse/text/utf8_validate_avx2.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VEXMAR_HAVE_X86 1
#endif

namespace vexmar::parse {

#ifdef VEXMAR_HAVE_X86

namespace {

// Error bits of a byte pair (previous byte, this byte), one table per nibble.
constexpr uint8_t kTooShort = 1 << 0;      // lead byte followed by a non-continuation
constexpr uint8_t kTooLong = 1 << 1;       // ASCII followed by a continuation
constexpr uint8_t kOverlong3 = 1 << 2;     // E0 80..9F
constexpr uint8_t kTooLarge = 1 << 3;      // F4 90..BF and F5.. leads
constexpr uint8_t kSurrogate = 1 << 4;     // ED A0..BF
constexpr uint8_t kOverlong2 = 1 << 5;     // C0, C1 leads
constexpr uint8_t kTooLarge1000 = 1 << 6;  // F5.. 80..8F
constexpr uint8_t kOverlong4 = 1 << 6;     // F0 80..8F
constexpr uint8_t kTwoConts = 1 << 7;      // continuation after continuation (checked below)
// Faults that do not depend on the previous byte's low nibble. Each entry of byte_1_low must carry
// them, or the AND in check() would erase them.
constexpr uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

// The byte shuffle looks up within each 128-bit half on its own, so the 16 entries are laid down
// twice.
__attribute__((target("avx2"))) inline __m256i table(uint8_t t0, uint8_t t1, uint8_t t2, uint8_t t3,
                                                     uint8_t t4, uint8_t t5, uint8_t t6, uint8_t t7,
                                                     uint8_t t8, uint8_t t9, uint8_t t10, uint8_t t11,
                                                     uint8_t t12, uint8_t t13, uint8_t t14, uint8_t t15) {
  return _mm256_setr_epi8(
      static_cast<char>(t0), static_cast<char>(t1), static_cast<char>(t2), static_cast<char>(t3),
      static_cast<char>(t4), static_cast<char>(t5), static_cast<char>(t6), static_cast<char>(t7),
      static_cast<char>(t8), static_cast<char>(t9), static_cast<char>(t10), static_cast<char>(t11),
      static_cast<char>(t12), static_cast<char>(t13), static_cast<char>(t14), static_cast<char>(t15),
      static_cast<char>(t0), static_cast<char>(t1), static_cast<char>(t2), static_cast<char>(t3),
      static_cast<char>(t4), static_cast<char>(t5), static_cast<char>(t6), static_cast<char>(t7),
      static_cast<char>(t8), static_cast<char>(t9), static_cast<char>(t10), static_cast<char>(t11),
      static_cast<char>(t12), static_cast<char>(t13), static_cast<char>(t14), static_cast<char>(t15));
}

struct Checker {
  __m256i error = _mm256_setzero_si256();
  __m256i prev_input = _mm256_setzero_si256();
  __m256i prev_incomplete = _mm256_setzero_si256();
  __m256i byte_1_high, byte_1_low, byte_2_high, low_nibble, max_value;

  __attribute__((target("avx2"))) Checker() {
    byte_1_high =
        table(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts,
              kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
              kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
    constexpr uint8_t kLarge = kCarry | kTooLarge | kTooLarge1000;
    byte_1_low = table(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
                       kCarry | kTooLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge,
                       kLarge | kSurrogate, kLarge, kLarge);
    constexpr uint8_t kCont = kTooLong | kOverlong2 | kTwoConts;
    byte_2_high = table(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
                        kTooShort, kCont | kOverlong3 | kTooLarge1000 | kOverlong4,
                        kCont | kOverlong3 | kTooLarge, kCont | kSurrogate | kTooLarge,
                        kCont | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort, kTooShort);
    low_nibble = _mm256_set1_epi8(0x0F);
    // Only the last three bytes can exceed their limits, from F0, E0 and C0 on. A final E2 leaves
    // E2 - BF = 23 (hex), an open sequence; E2 as third byte from the end has room for its
    // continuations and saturates to 0.
    max_value = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                 -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                                 static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
  }

  // Gives the input shifted by n bytes, filled from the end of `prev`. alignr works per 128-bit
  // half, so `joined` supplies the 16 bytes that precede each half. An n other than 1 or 2 counts
  // as 3.
  __attribute__((target("avx2"))) static __m256i prev_bytes(__m256i input, __m256i prev, int n) {
    __m256i joined = _mm256_permute2x128_si256(prev, input, 0x21);
    switch (n) {
      case 1:
        return _mm256_alignr_epi8(input, joined, 15);
      case 2:
        return _mm256_alignr_epi8(input, joined, 14);
      default:
        return _mm256_alignr_epi8(input, joined, 13);
    }
  }

  __attribute__((target("avx2"))) __m256i high_nibbles(__m256i v) const {
    return _mm256_and_si256(_mm256_srli_epi16(v, 4), low_nibble);
  }

  __attribute__((target("avx2"))) void check(__m256i input) {
    __m256i prev1 = prev_bytes(input, prev_input, 1);
    // A bit survives only when all three lookups agree. For E0 80 they share just kOverlong3; for
    // C3 A9 nothing is left.
    __m256i special = _mm256_and_si256(
        _mm256_and_si256(_mm256_shuffle_epi8(byte_1_high, high_nibbles(prev1)),
                         _mm256_shuffle_epi8(byte_1_low, _mm256_and_si256(prev1, low_nibble))),
        _mm256_shuffle_epi8(byte_2_high, high_nibbles(input)));
    __m256i prev2 = prev_bytes(input, prev_input, 2);
    __m256i prev3 = prev_bytes(input, prev_input, 3);
    // Saturating subtraction leaves the top bit set only where the byte two back is at least E0,
    // or, on the next line, the byte three back is at least F0.
    __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    __m256i must_be_continuation =
        _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
    // kTwoConts is the same bit as the mask, so XOR cancels a continuation that is due. In E2 82
    // AC both sides give 80 at AC; in E2 82 41 only the mask does, and the fault stays.
    error = _mm256_or_si256(error, _mm256_xor_si256(must_be_continuation, special));
    prev_incomplete = _mm256_subs_epu8(input, max_value);
    prev_input = input;
  }

  __attribute__((target("avx2"))) void check_block(const unsigned char* p) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) == 0) {
      // All ASCII: only a sequence left open by the block before can be wrong here.
      error = _mm256_or_si256(error, prev_incomplete);
      prev_incomplete = _mm256_setzero_si256();
      // Keeping b is enough, as the next look-back reaches at most three bytes.
      prev_input = b;
      return;
    }
    check(a);
    check(b);
  }

  __attribute__((target("avx2"))) bool finish() {
    error = _mm256_or_si256(error, prev_incomplete);
    return _mm256_testz_si256(error, error) != 0;
  }
};

}  // namespace

bool avx2_available() { return __builtin_cpu_supports("avx2"); }

__attribute__((target("avx2"))) bool utf8_valid_avx2(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  Checker checker;
  size_t pos = 0;
  for (; pos + 64 <= size; pos += 64) {
    checker.check_block(s + pos);
    // Stop early on a fault; the exact scan finds where it lies.
    if ((pos & 0xFFFF) == 0 && !_mm256_testz_si256(checker.error, checker.error)) return false;
  }
  // The tail, padded with ASCII blanks (which close nothing that was left open).
  unsigned char tail[64];
  // Runs even when no bytes remain. A lead byte that ends the text then either meets a blank or is
  // caught through prev_incomplete.
  std::memset(tail, ' ', sizeof tail);
  std::memcpy(tail, s + pos, size - pos);
  checker.check_block(tail);
  return checker.finish();
}

#else

// Here false from utf8_valid_avx2 says nothing about the text, so avx2_available must be asked
// first.
bool avx2_available() { return false; }
bool utf8_valid_avx2(std::string_view) { return false; }

#endif

}  // namespace vexmar::parse
