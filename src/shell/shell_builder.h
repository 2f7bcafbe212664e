// What start-up assembles before the shell exists: the setup hook, the plugins in their order
// and the command handler. The shell is then built from it and the application context.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "config/app_context.h"
#include "shell/bridge_request.h"
#include "shell/plugin.h"

namespace vexmar::shell {

// Makes a plugin once the application context exists (the updater takes its settings from it).
using PluginFactory = std::function<std::unique_ptr<Plugin>(const config::AppContext&)>;

class ShellBuilder {
 public:
  using SetupHook = std::function<Status()>;
  struct PluginEntry {
    std::string name;
    PluginFactory make;
  };

  void set_setup(SetupHook hook) { setup_ = std::move(hook); }

  // A plugin under a name already in the list replaces the earlier one in its place.
  void add_plugin(std::string name, PluginFactory make) {
    for (PluginEntry& entry : plugins_) {
      if (entry.name == name) {
        entry.make = std::move(make);
        return;
      }
    }
    plugins_.push_back({std::move(name), std::move(make)});
  }

  void set_command_handler(CommandHandler handler) { handler_ = std::move(handler); }

  const SetupHook& setup() const { return setup_; }
  const std::vector<PluginEntry>& plugins() const { return plugins_; }
  const CommandHandler& command_handler() const { return handler_; }

 private:
  SetupHook setup_ = [] { return ok_status(); };
  std::vector<PluginEntry> plugins_;
  CommandHandler handler_;
};

// The running application: its event loop serves the window until the application exits.
class Shell {
 public:
  virtual ~Shell() = default;
  // Creates the window and its web view when the loop starts, calls the setup hook, and ends
  // the process when the application exits; never returns.
  [[noreturn]] virtual void run() = 0;
};

// Prepares the toolkit, the plugins and the bridge. Fails when no display can be opened.
Result<std::unique_ptr<Shell>> build_shell(ShellBuilder builder, config::AppContext context);

}  // namespace vexmar::shell
