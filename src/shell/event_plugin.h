// Window events for the page ("plugin:event|listen", "|unlisten", "|emit", "|emit_to"):
//   listen {event, handler: <channel number>} -> event id    unlisten {event, eventId} -> null
//   emit {event, payload} / emit_to {target, event, payload}  -> null
// Native code (the drag-and-drop handlers) emits through the EventHub; each listener's
// callback receives the payload itself.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/plugin.h"

namespace vexmar::shell {

// Listeners by event name. Main thread only.
class EventHub {
 public:
  std::uint32_t listen(const std::string& event, Channel channel);
  void unlisten(const std::string& event, std::uint32_t id);
  void emit(const std::string& event, const nlohmann::json& payload) const;
  void clear() { listeners_.clear(); }

 private:
  struct Listener {
    std::uint32_t id;
    Channel channel;
  };
  std::map<std::string, std::vector<Listener>> listeners_;
  std::uint32_t next_id_ = 1;
};

std::unique_ptr<Plugin> make_event_plugin(EventHub& hub);

// The window's file drag-and-drop events: {"type": "enter"|"over"|"drop"|"leave", ...}.
inline constexpr const char* drag_drop_event = "window:drag-drop";

}  // namespace vexmar::shell
