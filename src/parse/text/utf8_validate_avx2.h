// A vector check of whole-text UTF-8 validity, used in front of the exact scalar scan.
#pragma once

#include <string_view>

namespace vexmar::parse {

// True when this processor can run utf8_valid_avx2.
bool avx2_available();

// Whether `bytes` is valid UTF-8, 64 bytes per step (lookup-table classification of each
// byte pair, after Keiser and Lemire). Says nothing of where a fault lies.
bool utf8_valid_avx2(std::string_view bytes);

}  // namespace vexmar::parse
