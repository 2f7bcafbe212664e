#include "shell/process_plugin.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/os_error.h"
#include "shell/shell_errors.h"

namespace vexmar::shell {

namespace {

int exit_code = 0;

// The program file's path, read once at start-up: after an update has replaced the file,
// /proc/self/exe names the old, deleted program, and starting that would run the old version.
const std::string self_program = [] {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string("/proc/self/exe") : path.string();
}();

class ProcessPlugin final : public Plugin {
 public:
  std::string name() const override { return "process"; }

  void call(const std::string& operation, const nlohmann::json& args, PluginReply reply) override {
    if (operation == "exit") {
      int code = 0;
      if (auto it = args.find("code"); it != args.end() && it->is_number_integer()) {
        code = static_cast<int>(it->get<std::int64_t>());
      }
      reply.resolve(nullptr);
      request_exit(code);
      return;
    }
    if (operation == "restart") {
      std::fflush(nullptr);
      // The command line carries nothing the program reads, so the program name suffices.
      char program_name[] = "vexmar";
      char* argv[] = {program_name, nullptr};
      ::execv(self_program.c_str(), argv);
      reply.reject(could_not_restart_text(os_error_text(errno)));
      return;
    }
    reply.reject(unknown_operation_text(name(), operation));
  }
};

}  // namespace

void request_exit(int code) {
  exit_code = code;
  gtk_main_quit();
}

int requested_exit_code() { return exit_code; }

std::unique_ptr<Plugin> make_process_plugin() { return std::make_unique<ProcessPlugin>(); }

}  // namespace vexmar::shell
