// The rules of UTF-8 in one place: encoding a code point, decoding one scalar value strictly
// (no overlong forms, no surrogates, nothing above U+10FFFF), counting scalars and cutting a
// text without splitting a character. Whole-text validation with its vector fast path builds
// on decode_utf8 (parse/utf8_validate.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexmar {

// Whether `byte` continues a multi-byte character (10xxxxxx).
constexpr bool is_utf8_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The bytes UTF-8 takes for `code_point` (1 to 4).
constexpr size_t utf8_length(uint32_t code_point) {
  return code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
}

// Writes `code_point` as UTF-8 at `out` (room for utf8_length bytes) and answers the bytes
// written. A surrogate is written in its three-byte form; callers replace lone halves first.
inline size_t encode_utf8(uint32_t code_point, char* out) {
  if (code_point < 0x80) {
    out[0] = static_cast<char>(code_point);
    return 1;
  }
  if (code_point < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code_point >> 6));
    out[1] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 2;
  }
  if (code_point < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code_point >> 12));
    out[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (code_point >> 18));
  out[1] = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code_point & 0x3F));
  return 4;
}

// Appends `code_point` as UTF-8.
inline void append_utf8(uint32_t code_point, std::string& out) {
  char bytes[4];
  out.append(bytes, encode_utf8(code_point, bytes));
}

// The code point of a UTF-16 surrogate pair.
constexpr uint32_t combine_surrogates(uint32_t high, uint32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// One scalar value read from the front of a text.
struct Utf8Scalar {
  uint32_t code_point = 0;
  // Bytes of the scalar (1 to 4); 0 when the bytes at the front are no scalar.
  size_t length = 0;
  // When length is 0: bytes of the invalid sequence (1 to 3, each judged as it is reached, so
  // a bad second byte is a one-byte fault even at the end of the text); 0 when the text ends
  // inside a sequence that was valid so far.
  size_t invalid_length = 0;
};

// Decodes the scalar value at the front of `size` (> 0) bytes at `at`, strictly.
inline Utf8Scalar decode_utf8(const unsigned char* at, size_t size) {
  unsigned char lead = at[0];
  if (lead < 0x80) return {lead, 1, 0};
  size_t width;
  uint32_t code_point;
  unsigned char second_low = 0x80, second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    width = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    width = 3;
    code_point = lead & 0x0F;
    if (lead == 0xE0) second_low = 0xA0;   // no overlong forms
    if (lead == 0xED) second_high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    width = 4;
    code_point = lead & 0x07;
    if (lead == 0xF0) second_low = 0x90;   // no overlong forms
    if (lead == 0xF4) second_high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {0, 0, 1};
  }
  for (size_t k = 1; k < width; ++k) {
    if (k >= size) return {0, 0, 0};
    unsigned char byte = at[k];
    bool fits = k == 1 ? (byte >= second_low && byte <= second_high) : is_utf8_continuation(byte);
    if (!fits) return {0, 0, k};
    code_point = code_point << 6 | (byte & 0x3F);
  }
  return {code_point, width, 0};
}

inline Utf8Scalar decode_utf8(std::string_view text) {
  return decode_utf8(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// The scalar values of valid UTF-8 `text` (its bytes that do not continue a character).
size_t count_scalars(std::string_view text);

// The largest cut at or below `max_bytes` that does not split a character of `text`.
size_t utf8_cut(std::string_view text, size_t max_bytes);

}  // namespace vexmar
