// White space in the Unicode sense, for dropping blank rows.
#pragma once

#include <string_view>

namespace vexmar::merge {

// True when every character of the (valid UTF-8) text is white space: tab, LF, VT, FF, CR,
// space, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
// The empty text is blank.
bool is_blank_text(std::string_view text);

}  // namespace vexmar::merge
