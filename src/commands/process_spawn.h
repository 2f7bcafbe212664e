// Starting a helper program: the one place the back end creates a process.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace vexmar::commands {

// Starts `program`, found by the ordinary PATH search, with `arguments` and no shell in
// between; does not wait for it. Its standard input and output are /dev/null. A detached
// thread reaps it when it ends, so no zombie stays. Fails with the system's message for the
// error ("No such file or directory (os error 2)").
Status start_detached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace vexmar::commands
