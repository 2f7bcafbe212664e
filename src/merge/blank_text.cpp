/*
 * Decides whether a UTF-8 text holds nothing but Unicode white space, decoding it one code point
 * at a time and stopping at the first other character; an empty text counts as blank.
 */
#include "merge/blank_text.h"

#include <cstdint>

namespace vexmar::merge {

namespace {

bool is_white_space(uint32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

bool is_blank_text(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    uint32_t c = *p;
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    // The bytes E3 80 80 give `extra` 2, keep 0x3 of the lead byte and shift up to 0x3000, which
    // is white space.
    if (extra > 0) c &= 0x3F >> extra;
    if (end - p <= extra) return false;
    for (int i = 1; i <= extra; ++i) c = (c << 6) | (p[i] & 0x3F);
    if (!is_white_space(c)) return false;
    p += 1 + extra;
  }
  return true;
}

}  // namespace vexmar::merge
