/*
 * Turns one message text into a BridgeMessage and sends it down one of two paths.
 * parse_bridge_message rejects a bad shape or key before it looks at the command; route then picks
 * the path by the "plugin:" prefix. Plugin operations pass the access check and run on the calling
 * thread, while other commands go through run_off_main_ with everything they need copied or moved
 * into the task. In both paths a std::exception thrown by the callee becomes a rejection for the
 * page.
 */
#include "shell/bridge_request.h"

#include <sodium.h>

#include <exception>
#include <utility>

#include "base/json_read.h"
#include "commands/command_errors.h"
#include "shell/shell_errors.h"

namespace vexmar::shell {

namespace {

// An empty expected key matches nothing, so without a key every message is refused. sodium_memcmp
// reads the same length from both buffers, hence the size check before it.
bool same_key(std::string_view given, std::string_view expected) {
  return !expected.empty() && given.size() == expected.size() &&
         sodium_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

Result<std::string> decode_base64(const std::string& text) {
  // Four characters decode to three bytes, and the spare three cover the remainder the division
  // drops: 8 characters reserve 9 bytes and decode to at most 6. The real size is set after
  // decoding.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  std::size_t size = 0;
  // With no characters to ignore and no end pointer, a line break or trailing text makes the whole
  // decoding fail.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), nullptr, &size, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return fail(request_bytes_not_base64_text());
  }
  bytes.resize(size);
  return bytes;
}

std::string error_json(const std::string& text) { return to_json_text(nlohmann::json(text)); }

}  // namespace

Result<BridgeMessage> parse_bridge_message(std::string_view text, std::string_view expected_key) {
  ParsedJson parsed = parse_json(text);
  if (parsed.fault == JsonFault::too_deep) return fail(invalid_request_text(parsed.message));
  nlohmann::json& message = parsed.value;
  if (!parsed || !message.is_object()) return fail(request_not_object_text());
  auto key = message.find("key");
  if (key == message.end() || !key->is_string() ||
      !same_key(key->get_ref<const std::string&>(), expected_key)) {
    return fail(wrong_key_text());
  }
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    return fail(request_without_command_text());
  }
  // The payload starts as an empty object, which stays when the message has no "bytes" and its
  // "args" is absent or null. When both are present, "bytes" wins.
  BridgeMessage decoded{cmd->get<std::string>(), nlohmann::json::object()};
  if (auto bytes = message.find("bytes"); bytes != message.end()) {
    if (!bytes->is_string()) return fail(request_bytes_not_string_text());
    auto raw = decode_base64(bytes->get<std::string>());
    if (!raw) return raw.failure();
    decoded.payload = commands::BytesPayload{std::move(*raw)};
  } else if (auto args = message.find("args"); args != message.end() && !args->is_null()) {
    decoded.payload = std::move(*args);
  }
  return decoded;
}

std::optional<PluginOperation> split_plugin_operation(std::string_view command) {
  static constexpr std::string_view prefix = "plugin:";
  if (!command.starts_with(prefix)) return std::nullopt;
  std::string_view rest = command.substr(prefix.size());
  // Splits at the first bar: "plugin:a|b|c" gives {"a", "b|c"}. Without a bar the result is
  // nullopt, which route answers as not allowed.
  std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  return PluginOperation{std::string(rest.substr(0, bar)), std::string(rest.substr(bar + 1))};
}

void RequestRouter::add_plugin(std::unique_ptr<Plugin> plugin) {
  std::string name = plugin->name();
  plugins_[name] = std::move(plugin);
}

void RequestRouter::route(BridgeMessage message, const Caller& caller, PluginReply::Deliver deliver,
                          Channel::Sink channels) {
  const std::string& command = message.command;
  if (command.starts_with("plugin:")) {
    auto target = split_plugin_operation(command);
    config::AccessRequest access{command, caller.window_label, caller.webview_label, caller.local_origin};
    // A refused request is answered at once and its plugin never hears of it.
    if (!target || !config::check_access(grants_, access)) {
      deliver(false, error_json(config::not_allowed_text(command)));
      return;
    }
    auto plugin = plugins_.find(target->plugin);
    // Granted, but a plugin this shell does not have (most of the core's menu, tray, image...).
    if (plugin == plugins_.end()) {
      deliver(false, error_json(not_available_text(target->plugin, target->operation)));
      return;
    }
    // A bytes payload holds no JSON, so the plugin then sees an empty object.
    const nlohmann::json* args = std::get_if<nlohmann::json>(&message.payload);
    static const nlohmann::json no_args = nlohmann::json::object();
    // `deliver` is moved only now because the early exits above call it directly.
    PluginReply reply(target->plugin, target->operation, std::move(deliver), std::move(channels));
    try {
      plugin->second->call(target->operation, args ? *args : no_args, reply);
    } catch (const std::exception& e) {
      reply.reject(command_failed_text(command, e.what()));
    }
    return;
  }

  // Application commands are never checked against the grants; each runs to completion on a
  // worker of its own so the window keeps painting.
  run_off_main_([handler = handler_, message = std::move(message), deliver = std::move(deliver)]() mutable {
    // Guards the page's promise: exactly one answer, whatever the handler does.
    PluginReply once(message.command, "", std::move(deliver), nullptr);
    auto answer = [once](commands::Answer answer) {
      if (answer.ok) {
        // The handler's JSON text is passed through unparsed.
        once.resolve_json_text(std::move(answer.json));
      } else {
        once.reject_json_text(std::move(answer.json));
      }
    };
    std::string name = message.command;
    try {
      // False from the handler means that it knows no such command.
      if (!handler(commands::CommandRequest{name, std::move(message.payload), answer})) {
        once.reject(commands::errors::command_not_found(name));
      }
    } catch (const std::exception& e) {
      once.reject(command_failed_text(name, e.what()));
    } catch (...) {
      once.reject(command_failed_text(name, unknown_error_text()));
    }
    // The handler has to answer before it returns; silence up to this point is turned into an
    // error.
    if (!once.answered()) once.reject(command_unanswered_text(name));
  });
}

}  // namespace vexmar::shell
