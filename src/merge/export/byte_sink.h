// Where a writer hands its output, in order: a file, or a fake in tests.
#pragma once

#include <functional>
#include <string_view>

#include "base/result.h"

namespace vexmar::merge {

// Takes the next bytes of the output; fails with the reason (the system's text for a file).
using ByteSink = std::function<Status(std::string_view bytes)>;

}  // namespace vexmar::merge
