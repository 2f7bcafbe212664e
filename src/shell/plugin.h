// The shell's plugin interface. A plugin serves the page's requests "plugin:<name>|<operation>"
// that the access grants allow; the shell calls it on the main (GTK) thread and the plugin
// answers through a PluginReply, from any thread, exactly once.
//
// Header-only and free of GTK so plugins (the updater's among them) build and test without a
// window.
//
// Page callbacks as channels: the page registers a callback with its bridge
// (`registerCallback`, ui/src/native/bridge.ts) and passes the number it gets as an ordinary
// argument, e.g. `{"onEvent": 4}` for the updater's download_and_install. The plugin turns that
// argument into a Channel with `reply.channel(args["onEvent"])`; every `send` calls the page's
// callback once with the JSON payload, in order, also from worker threads. Events sent before
// the reply arrive before it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "shell/shell_errors.h"

namespace vexmar::shell {

// JSON text of a value; invalid UTF-8 in texts is replaced instead of throwing, so a reply can
// never fail to serialize.
inline std::string to_json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Delivers events to one page callback. A default-made channel (the page passed no callback)
// drops everything sent to it.
class Channel {
 public:
  using Sink = std::function<void(std::int64_t channel_id, std::string payload_json)>;

  Channel() = default;
  Channel(std::int64_t id, Sink sink) : id_(id), sink_(std::move(sink)) {}

  bool valid() const { return static_cast<bool>(sink_); }
  std::int64_t id() const { return id_; }

  // Any thread.
  void send(const nlohmann::json& payload) const {
    if (sink_) sink_(id_, to_json_text(payload));
  }

 private:
  std::int64_t id_ = 0;
  Sink sink_;
};

// The one answer of one plugin request. Copies share the answer: the first resolve or reject
// wins and later ones do nothing. If every copy is gone without an answer the request is
// rejected with "Plugin <name> did not answer <operation>", so the page's promise always
// settles.
class PluginReply {
 public:
  // ok: the result as JSON text; not ok: the error text as a JSON string.
  using Deliver = std::function<void(bool ok, std::string json)>;

  PluginReply(std::string plugin, std::string operation, Deliver deliver, Channel::Sink channels)
      : state_(std::make_shared<State>(std::move(plugin), std::move(operation), std::move(deliver),
                                       std::move(channels))) {}

  void resolve(const nlohmann::json& value) const { state_->answer(true, to_json_text(value)); }
  void reject(const std::string& text) const { state_->answer(false, to_json_text(nlohmann::json(text))); }

  // The same with the answer already serialized: a JSON text, and an error as a JSON string.
  void resolve_json_text(std::string json) const { state_->answer(true, std::move(json)); }
  void reject_json_text(std::string json) const { state_->answer(false, std::move(json)); }

  // The channel for a callback number the page passed as an argument; anything other than a
  // non-negative integer gives a channel that drops its events.
  Channel channel(const nlohmann::json& id) const {
    if (!id.is_number_unsigned() && !(id.is_number_integer() && id.get<std::int64_t>() >= 0)) {
      return {};
    }
    return Channel(id.get<std::int64_t>(), state_->channels);
  }

  bool answered() const { return state_->done.load(); }

 private:
  struct State {
    State(std::string plugin_name, std::string operation_name, Deliver deliver_fn, Channel::Sink channel_sink)
        : plugin(std::move(plugin_name)),
          operation(std::move(operation_name)),
          deliver(std::move(deliver_fn)),
          channels(std::move(channel_sink)) {}
    ~State() { answer(false, to_json_text(nlohmann::json(plugin_unanswered_text(plugin, operation)))); }
    void answer(bool ok, std::string json) {
      if (done.exchange(true)) return;
      if (deliver) deliver(ok, std::move(json));
    }

    std::string plugin;
    std::string operation;
    Deliver deliver;
    Channel::Sink channels;
    std::atomic<bool> done{false};
  };
  std::shared_ptr<State> state_;
};

class Plugin {
 public:
  virtual ~Plugin() = default;

  // The plugin's part of its operation identifiers, e.g. "store" in "plugin:store|get".
  virtual std::string name() const = 0;

  // One granted request; runs on the main thread. Must not block: long work moves to a thread
  // of the plugin's own, which answers through `reply` from there. An operation the plugin does
  // not have is rejected with unknown_operation_text(), or with not_available_text() when the
  // grants allow it (a core operation this shell has no counterpart for).
  virtual void call(const std::string& operation, const nlohmann::json& args, PluginReply reply) = 0;
};

}  // namespace vexmar::shell
