// The web view's side of the bridge: a document-start script that gives the page
// `window.__VEXMAR__` (invoke, registerCallback, unregisterCallback) with this launch's key
// inside it, the script message handler that receives each request as one JSON string and
// answers it through the router, and the delivery of channel events to page callbacks.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "shell/bridge_request.h"

namespace vexmar::shell {

// A fresh random key for this launch (64 hex digits).
std::string make_bridge_key();

// The page's bridge script for `key`.
std::string bridge_script(const std::string& key);

class Bridge {
 public:
  Bridge(RequestRouter& router, std::string key) : router_(router), key_(std::move(key)) {}

  // Installs the script and the message handler on the view's content manager.
  void attach(WebKitUserContentManager* manager);
  // The view whose page receives channel events; set once the view exists.
  void set_view(WebKitWebView* view) { view_ = view; }

  // Sends channel events to the page's callbacks; callable from any thread.
  Channel::Sink channel_sink();

 private:
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);
  void deliver_to_page(std::int64_t channel_id, const std::string& payload_json);

  RequestRouter& router_;
  std::string key_;
  WebKitWebView* view_ = nullptr;
};

inline constexpr const char* bridge_handler_name = "vexmar";

}  // namespace vexmar::shell
