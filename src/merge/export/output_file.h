// The export writers' output file: the program's one way of replacing a file (see
// base/atomic_output.h), so a failed export never destroys or half-writes the file the user
// already has there.
#pragma once

#include "base/atomic_output.h"

namespace vexmar::merge {

using PendingOutput = vexmar::AtomicOutput;
using vexmar::folder_of;

}  // namespace vexmar::merge
