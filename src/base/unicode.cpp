/*
 * Counts characters and finds cut points by looking only at which bytes are continuation bytes,
 * without decoding.
 */
#include "base/unicode.h"

namespace vexmar {

size_t count_scalars(std::string_view text) {
  size_t count = 0;
  for (char c : text) count += !is_utf8_continuation(static_cast<unsigned char>(c));
  return count;
}

size_t utf8_cut(std::string_view text, size_t max_bytes) {
  size_t keep = max_bytes < text.size() ? max_bytes : text.size();
  // Steps back while the first dropped byte continues a character: for C3 A9 with max_bytes 1,
  // keep goes from 1 to 0.
  while (keep > 0 && keep < text.size() && is_utf8_continuation(static_cast<unsigned char>(text[keep])))
    --keep;
  return keep;
}

}  // namespace vexmar
