// JSON texts nested to a chosen depth, for the readers that must refuse documents too deep to
// walk: `levels` arrays inside one another, optionally as the value of a member.
#pragma once

#include <cstddef>
#include <string>

namespace vexmar::test_support {

// "[[…]]" with `levels` arrays; 60,000 levels make the 120 KB file that once crashed the window.
inline std::string nested_arrays(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

// {"key": [[…]]}: an object whose member nests `levels` arrays deep (levels + 1 in all).
inline std::string object_with_nested_member(const std::string& key, std::size_t levels) {
  return "{\"" + key + "\": " + nested_arrays(levels) + "}";
}

}  // namespace vexmar::test_support
