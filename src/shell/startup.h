// The program's start: assembles the shell with its plugins and the command handler, builds
// the application context on a configuration thread (8 MiB stack), builds the shell and runs
// it. Any of the three start-up failures writes a report to standard error and ends the
// process with exit code 101.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <source_location>
#include <string>

#include "config/app_context.h"
#include "shell/shell_builder.h"

namespace vexmar::shell {

inline constexpr int startup_failure_exit_code = 101;
inline constexpr std::size_t config_thread_stack_size = std::size_t{8} * 1024 * 1024;

// The replaceable steps of start-up; the program uses default_startup_steps().
struct StartupSteps {
  std::size_t config_stack_size = config_thread_stack_size;
  std::function<config::AppContext()> context_thread_body;  // may throw: an abnormal end
  std::function<Result<std::unique_ptr<Shell>>(ShellBuilder, config::AppContext)> build;
};

StartupSteps default_startup_steps();

// The builder with the setup hook, the five plugins in their order and handle_invoke.
ShellBuilder assemble_builder();

// Runs start-up with the given steps; ends the process (exit code 101 on a start-up failure).
[[noreturn]] void run_with(StartupSteps steps);

// The program's `run`.
[[noreturn]] void run();
[[noreturn]] void app_main();

// Writes an unrecoverable-error report naming the thread, the source position and the message,
// then ends the process with exit code 101.
[[noreturn]] void panic(const std::string& message,
                        std::source_location where = std::source_location::current());

// The shell's report when the window or its web view cannot be made.
[[noreturn]] void setup_failed(const std::string& error,
                               std::source_location where = std::source_location::current());

}  // namespace vexmar::shell
