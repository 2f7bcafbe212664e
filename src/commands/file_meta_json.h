// The JSON form of the `parse_file` answer.
#pragma once

#include <string>

#include "parse/probe/probe.h"

namespace vexmar::commands {

// {"path":…,"filename":…,"format":…,"sheets":[…],"rowCount":N,"columns":[…],"previewRows":[[…],…]}
// in exactly this member order, compact.
std::string serialize_file_meta(const parse::FileMeta& meta);

}  // namespace vexmar::commands
