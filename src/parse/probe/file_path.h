// Path rules shared by the probe and the loader.
#pragma once

#include <string>

namespace vexmar::parse {

// The text after the last dot of the final path component, as written; empty when the
// component has no dot or its only dot is its first character, or it is not valid UTF-8.
std::string extension_as_written(const std::string& path);

// extension_as_written, lower-cased with full Unicode lower-casing.
std::string lowercase_extension(const std::string& path);

// The final path component; empty when there is none or it is not valid UTF-8.
std::string file_name(const std::string& path);

}  // namespace vexmar::parse
