// The process plugin: "plugin:process|exit" {code} ends the application with that code (0 when
// absent); "plugin:process|restart" starts the program anew in place of this process.
#pragma once

#include <memory>

#include "shell/plugin.h"

namespace vexmar::shell {

std::unique_ptr<Plugin> make_process_plugin();

// Ends the event loop; the process then exits with `code`. Main thread only.
void request_exit(int code);
// The exit code request_exit asked for (0 when the window was closed).
int requested_exit_code();

}  // namespace vexmar::shell
