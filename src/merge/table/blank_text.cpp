/*
 * Decides whether a text is blank by decoding it one character at a time and stopping at the first
 * that is not white space.
 */
#include "merge/table/blank_text.h"

#include <cstdint>

#include "base/unicode.h"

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
    Utf8Scalar scalar = decode_utf8(p, static_cast<size_t>(end - p));
    // A length of 0 means nothing was decoded; returning here also keeps the loop from standing
    // still.
    if (scalar.length == 0 || !is_white_space(scalar.code_point)) return false;
    p += scalar.length;
  }
  return true;
}

}  // namespace vexmar::merge
