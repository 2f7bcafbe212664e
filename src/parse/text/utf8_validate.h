// Strict UTF-8 validation of whole texts (the rules of base/unicode.h, with a vector fast path)
// that reports where and how a text stops being UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vexmar::parse {

struct Utf8Fault {
  size_t valid_up_to = 0;  // bytes before the fault that form valid UTF-8
  size_t length = 0;       // bytes of the invalid sequence (1 to 3); 0 when the end cuts it off
};

// Nothing when `bytes` is valid UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes);

// Whether `bytes` is valid UTF-8 by the same rules.
inline bool is_valid_utf8(std::string_view bytes) { return !find_utf8_fault(bytes).has_value(); }

// "invalid utf-8 sequence of {n} bytes from index {i}" or
// "incomplete utf-8 byte sequence from index {i}".
std::string utf8_fault_text(const Utf8Fault& fault);

}  // namespace vexmar::parse
