// The operating system's text for an error code, in the form the whole application uses:
// the system's message followed by " (os error N)".
#pragma once

#include <cstring>
#include <string>

namespace vexmar {

inline std::string os_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace vexmar
