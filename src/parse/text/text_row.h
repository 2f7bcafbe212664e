#pragma once

#include <string>
#include <vector>

namespace vexmar::parse {

// One row as read from a file before a header row is chosen; never null cells.
using TextRow = std::vector<std::string>;

}  // namespace vexmar::parse
