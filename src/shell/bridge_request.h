// One page request as the bridge receives it, and where it goes: the access check and a
// plugin for "plugin:<name>|<operation>", the command handler for every other name. Free of
// GTK; the web-view side (bridge.cpp) feeds it messages and delivers its answers.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "commands/invoke.h"
#include "config/access_grants.h"
#include "shell/plugin.h"

namespace vexmar::shell {

// A decoded message: {"key": KEY, "cmd": NAME, "args": {...}} or, for raw bytes,
// {"key": KEY, "cmd": NAME, "bytes": BASE64}.
struct BridgeMessage {
  std::string command;
  commands::Payload payload;
};

// Decodes one message text and checks its key (in constant time). Errors: wrong_key_text,
// invalid_request_text.
Result<BridgeMessage> parse_bridge_message(std::string_view text, std::string_view expected_key);

struct PluginOperation {
  std::string plugin;
  std::string operation;
};

// "plugin:store|get" -> {"store", "get"}; nullopt for an application command's name.
std::optional<PluginOperation> split_plugin_operation(std::string_view command);

// Who sent a request: the labels of its window and web view, and whether the page is the
// application's own (served from its scheme).
struct Caller {
  std::string window_label;
  std::string webview_label;
  bool local_origin = false;
};

using CommandHandler = std::function<bool(commands::CommandRequest)>;
// Runs a task away from the main thread (one worker per request in the application).
using OffMainRunner = std::function<void(std::function<void()>)>;

class RequestRouter {
 public:
  RequestRouter(const config::AccessGrants& grants, CommandHandler handler, OffMainRunner run_off_main)
      : grants_(grants), handler_(std::move(handler)), run_off_main_(std::move(run_off_main)) {}

  // A plugin registered under a name already present replaces the earlier one.
  void add_plugin(std::unique_ptr<Plugin> plugin);

  // Routes one request. `deliver` gets the one answer (ok + result JSON, or not ok + the error
  // text as a JSON string), possibly from another thread; `channels` carries page callbacks.
  void route(BridgeMessage message, const Caller& caller, PluginReply::Deliver deliver,
             Channel::Sink channels);

 private:
  const config::AccessGrants& grants_;
  CommandHandler handler_;
  OffMainRunner run_off_main_;
  std::map<std::string, std::unique_ptr<Plugin>> plugins_;
};

}  // namespace vexmar::shell
