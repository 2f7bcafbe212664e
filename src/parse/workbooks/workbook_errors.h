// The fixed detail texts the workbook readers share, each after its reader's prefix.
#pragma once

#include <string>
#include <string_view>

namespace vexmar::parse {

inline constexpr std::string_view kPasswordProtected = "Workbook is password protected";

inline std::string worksheet_not_found(const std::string& name) {
  return "Worksheet '" + name + "' not found";
}

}  // namespace vexmar::parse
