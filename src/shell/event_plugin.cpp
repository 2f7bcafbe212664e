/*
 * Passes named events from their emitters to the page callbacks registered for them. The plugin
 * checks a request's arguments, turns the page's callback number into a Channel and stores it in
 * the EventHub it shares with native emitters. An emit then looks the name up and sends the
 * payload to its listeners in registration order.
 */
#include "shell/event_plugin.h"

#include <algorithm>

#include "shell/plugin_args.h"
#include "shell/shell_errors.h"

namespace vexmar::shell {

std::uint32_t EventHub::listen(const std::string& event, Channel channel) {
  // Ids come from one counter for all event names, and clear() does not reset it, so an id from
  // before a clear cannot remove a newer listener.
  std::uint32_t id = next_id_++;
  listeners_[event].push_back({id, std::move(channel)});
  return id;
}

void EventHub::unlisten(const std::string& event, std::uint32_t id) {
  auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  std::erase_if(it->second, [id](const Listener& listener) { return listener.id == id; });
  if (it->second.empty()) listeners_.erase(it);
}

void EventHub::emit(const std::string& event, const nlohmann::json& payload) const {
  auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  for (const Listener& listener : it->second) listener.channel.send(payload);
}

namespace {

class EventPlugin final : public Plugin {
 public:
  explicit EventPlugin(EventHub& hub) : hub_(hub) {}

  std::string name() const override { return "event"; }

  void call(const std::string& operation, const nlohmann::json& args, PluginReply reply) override {
    const std::string plugin = name();
    ArgReader read{plugin, operation, args};
    auto event = read.text("event");
    if (!event) return reply.reject(event.error());
    if (operation == "listen") {
      // args is known to be an object here, since read.text() fails otherwise; value() would throw
      // on anything else. A missing handler becomes null, which gives an invalid channel.
      Channel channel = reply.channel(args.value("handler", nlohmann::json()));
      if (!channel.valid()) return reply.reject(argument_not_callback_text(plugin, operation, "handler"));
      return reply.resolve(hub_.listen(*event, std::move(channel)));
    }
    if (operation == "unlisten") {
      auto id = read.id("eventId");
      if (!id) return reply.reject(id.error());
      hub_.unlisten(*event, *id);
      return reply.resolve(nullptr);
    }
    // The target of emit_to is not read: both operations reach every listener of the event.
    if (operation == "emit" || operation == "emit_to") {
      hub_.emit(*event, args.value("payload", nlohmann::json()));
      return reply.resolve(nullptr);
    }
    reply.reject(unknown_operation_text(plugin, operation));
  }

 private:
  EventHub& hub_;
};

}  // namespace

std::unique_ptr<Plugin> make_event_plugin(EventHub& hub) { return std::make_unique<EventPlugin>(hub); }

}  // namespace vexmar::shell
