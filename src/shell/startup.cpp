/*
 * Takes the program from its first call to the running shell, one step at a time, and ends the
 * process at the first step that fails. run_with fills a builder, has a second thread make the
 * application context, waits for that thread, and then moves builder and context into the build
 * step. The context travels through a local optional: the thread fills it, and an empty one after
 * the join means that building it threw. Failures end in std::_Exit, so no destructors or exit
 * handlers run.
 */
#include "shell/startup.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "base/concurrency.h"
#include "base/os_error.h"
#include "shell/dialog_plugin.h"
#include "shell/opener_plugin.h"
#include "shell/process_plugin.h"
#include "shell/shell_errors.h"
#include "shell/store_plugin.h"
#include "shell/updater/updater_plugin.h"

namespace vexmar::shell {

namespace {

// Exactly 15 characters, the longest thread name Linux accepts. A longer one would make
// pthread_setname_np fail, and reports would show another name.
constexpr const char* config_thread_name = "context-builder";

std::string current_thread_name() {
  // The process's first thread is "main" whatever the program is called.
  if (::gettid() == ::getpid()) return "main";
  // 15 characters and the closing null, the most a Linux thread name takes.
  char name[16] = "";
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || !*name) return "<unnamed>";
  return name;
}

void write_panic_report(const std::string& message, std::source_location where) {
  std::fprintf(stderr, "thread '%s' panicked at %s:%u:%u:\n%s\n", current_thread_name().c_str(),
               where.file_name(), where.line(), where.column(), message.c_str());
  // std::_Exit, which follows in panic, need not flush stdio, so the report is pushed out here.
  std::fflush(stderr);
}

// The configuration thread's work: builds the context, or reports its failure as the
// thread's own and leaves no result.
std::optional<config::AppContext> build_context_here(const std::function<config::AppContext()>& body) {
  // Set before the body runs, so a report about its exception carries this name.
  pthread_setname_np(pthread_self(), config_thread_name);
  try {
    return body();
  } catch (const std::exception& e) {
    // The position is taken here, so the report points at this handler and not at the place of the
    // throw.
    write_panic_report(e.what(), std::source_location::current());
  } catch (...) {
    write_panic_report(unknown_error_text(), std::source_location::current());
  }
  return std::nullopt;
}

}  // namespace

void panic(const std::string& message, std::source_location where) {
  write_panic_report(message, where);
  std::_Exit(startup_failure_exit_code);
}

void setup_failed(const std::string& error, std::source_location where) {
  // Passes the caller's position on; without it the report would name this line.
  panic(setup_failed_text(error), where);
}

// The factories are just stored here. WebShell's constructor calls them in this order, after
// adding its own plugins, once the context they read exists.
ShellBuilder assemble_builder() {
  ShellBuilder builder;
  builder.set_setup([] { return ok_status(); });
  builder.add_plugin("dialog", [](const config::AppContext&) { return make_dialog_plugin(); });
  builder.add_plugin("opener", [](const config::AppContext&) { return make_opener_plugin(); });
  builder.add_plugin("store",
                     [](const config::AppContext& context) { return make_store_plugin(context.config); });
  builder.add_plugin("updater", [](const config::AppContext& context) {
    return make_updater_plugin(context.config.updater, context.config.version);
  });
  builder.add_plugin("process", [](const config::AppContext&) { return make_process_plugin(); });
  builder.set_command_handler(commands::handle_invoke);
  return builder;
}

StartupSteps default_startup_steps() {
  StartupSteps steps;
  steps.context_thread_body = [] { return config::build_context(config::embedded_page_files()); };
  steps.build = build_shell;
  return steps;
}

void run_with(StartupSteps steps) {
  ShellBuilder builder = assemble_builder();

  std::optional<config::AppContext> context;
  bool panicked = false;
  // Capturing locals by reference relies on the thread being joined before this call returns.
  int code = run_joined_thread([&] { context = build_context_here(steps.context_thread_body); },
                               steps.config_stack_size, panicked);
  if (code != 0) panic(thread_not_started_text(os_error_text(code)));
  // The thread has already reported the cause, so this adds one line and exits with the same code
  // instead of calling panic.
  if (!context) {
    std::fprintf(stderr, "%s\n", context_not_created_text().c_str());
    std::fflush(stderr);
    std::_Exit(startup_failure_exit_code);
  }

  auto shell = steps.build(std::move(builder), std::move(*context));
  if (!shell) panic(application_failed_text(shell.error()));
  (*shell)->run();
  std::abort();  // run() ends the process itself
}

void run() { run_with(default_startup_steps()); }

// The command line is not looked at: the program has no options.
void app_main() { run(); }

}  // namespace vexmar::shell
