/*
 * Carries requests from page script to the RequestRouter and brings answers and channel events
 * back. A request arrives as a JSON string in on_message, is checked for its page and key, and is
 * routed with a callback that may run on another thread. Both answers and events hop through
 * post_to_main_thread before they touch WebKit objects. The Bridge passes its own address to the
 * signal and to its sinks, so it must outlive both. Until set_view has run, requests are refused
 * and events are dropped.
 */
#include "shell/bridge.h"

#include <sys/random.h>

#include <cstdio>

#include "shell/asset_scheme.h"
#include "shell/main_thread.h"
#include "shell/shell_errors.h"

namespace vexmar::shell {

std::string make_bridge_key() {
  unsigned char bytes[32];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    // getrandom may give fewer bytes than asked, or -1 when a signal interrupts it, so only
    // positive counts move `filled` forward and the loop asks again for the remainder.
    ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n > 0) filled += static_cast<std::size_t>(n);
  }
  std::string key;
  char hex[3];
  for (unsigned char byte : bytes) {
    // Two digits with a leading zero keep the length fixed: byte 10 becomes "0a", so 32 bytes give
    // 64 digits. The third char of `hex` holds the terminator.
    std::snprintf(hex, sizeof hex, "%02x", byte);
    key += hex;
  }
  return key;
}

// The script is one function called at once, so `key` and `callbacks` stay local to it and the
// page gets two read-only properties. Bytes are turned into text in slices of 0x8000 because each
// byte becomes a call argument, and engines limit how many a call takes. Callback ids count up
// from 1 and are not reused, so an event for an unregistered id is dropped.
std::string bridge_script(const std::string& key) {
  // The key is hex digits only; it is still placed as a JSON string so no text of it can
  // ever be read as script.
  return "(() => {\n"
         "  const key = " +
         to_json_text(nlohmann::json(key)) + ";\n" + R"script(
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vexmar;
  if (!handler || window.__VEXMAR__) return;
  const callbacks = new Map();
  let nextCallback = 1;
  const toBase64 = (bytes) => {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  };
  const encode = (cmd, args) => {
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      const bytes = args instanceof ArrayBuffer ? new Uint8Array(args)
        : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      return JSON.stringify({ key, cmd, bytes: toBase64(bytes) });
    }
    return JSON.stringify({ key, cmd, args: args === undefined ? {} : args });
  };
  // Answers arrive as one JSON text {"ok": bool, "value": ...}; a failure rejects with the
  // back end's text itself.
  const invoke = (cmd, args) => {
    let message;
    try {
      message = encode(String(cmd), args);
    } catch (e) {
      return Promise.reject(String(e));
    }
    return handler.postMessage(message).then(
      (reply) => {
        const answer = JSON.parse(reply);
        return answer.ok ? answer.value : Promise.reject(answer.value);
      },
      (e) => Promise.reject(e && typeof e.message === "string" ? e.message : String(e)));
  };
  const registerCallback = (fn) => {
    const id = nextCallback++;
    callbacks.set(id, fn);
    return id;
  };
  const unregisterCallback = (id) => { callbacks.delete(id); };
  const deliver = (id, payload) => {
    const fn = callbacks.get(id);
    if (fn) fn(JSON.parse(payload));
  };
  Object.defineProperty(window, "__VEXMAR__", {
    value: Object.freeze({ invoke, registerCallback, unregisterCallback }),
    writable: false, configurable: false, enumerable: false,
  });
  Object.defineProperty(window, "__VEXMAR_DELIVER__", {
    value: deliver, writable: false, configurable: false, enumerable: false,
  });
})();
)script";
}

namespace {

// `json` is pasted in as it stands, so it must already be valid JSON text: false with the text
// "no", quotes included, gives {"ok":false,"value":"no"}.
std::string envelope(bool ok, const std::string& json) {
  return std::string("{\"ok\":") + (ok ? "true" : "false") + ",\"value\":" + json + "}";
}

struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

}  // namespace

void Bridge::attach(WebKitUserContentManager* manager) {
  const char* allowed_pages[] = {"vexmar://app/*", nullptr};
  // Injection at document start makes `window.__VEXMAR__` exist before the page's own scripts run.
  WebKitUserScript* script =
      webkit_user_script_new(bridge_script(key_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed_pages, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, bridge_handler_name,
                                                                         nullptr);
  // The signal detail after "::" has to equal bridge_handler_name, or requests never reach
  // on_message.
  g_signal_connect(manager, "script-message-with-reply-received::vexmar", G_CALLBACK(on_message), this);
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer data) {
  auto* self = static_cast<Bridge*>(data);
  // Requests count only from the application's own page.
  if (!self->view_ || !is_app_url(webkit_web_view_get_uri(self->view_))) {
    webkit_script_message_reply_return_error_message(reply, foreign_page_text().c_str());
    return TRUE;
  }
  if (!jsc_value_is_string(message)) {
    webkit_script_message_reply_return_error_message(reply, request_not_json_text().c_str());
    return TRUE;
  }
  char* text = jsc_value_to_string(message);
  auto parsed = parse_bridge_message(text, self->key_);
  g_free(text);
  if (!parsed) {
    webkit_script_message_reply_return_error_message(reply, parsed.error().c_str());
    return TRUE;
  }

  // The answer can come after this handler has returned, so the reply and the script context each
  // get a reference that lasts until then.
  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))};
  // Must run exactly once per request: the posted task releases both references and deletes
  // `pending`, which a second call would use again.
  auto deliver = [pending](bool ok, const std::string& json) {
    post_to_main_thread([pending, text = envelope(ok, json)] {
      JSCValue* value = jsc_value_new_string(pending->context, text.c_str());
      webkit_script_message_reply_return_value(pending->reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(pending->reply);
      g_object_unref(pending->context);
      delete pending;
    });
  };
  Caller caller{"main", "main", true};
  self->router_.route(std::move(*parsed), caller, deliver, self->channel_sink());
  return TRUE;
}

Channel::Sink Bridge::channel_sink() {
  return [this](std::int64_t channel_id, std::string payload_json) {
    post_to_main_thread(
        [this, channel_id, payload = std::move(payload_json)] { deliver_to_page(channel_id, payload); });
  };
}

void Bridge::deliver_to_page(std::int64_t channel_id, const std::string& payload_json) {
  if (!view_) return;
  // The payload travels as an argument, never as script text.
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  // Script numbers are doubles, so an id stays exact up to 2^53.
  g_variant_builder_add(&arguments, "{sv}", "id", g_variant_new_double(static_cast<double>(channel_id)));
  g_variant_builder_add(&arguments, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
  webkit_web_view_call_async_javascript_function(
      view_, "window.__VEXMAR_DELIVER__(id, payload);", -1, g_variant_builder_end(&arguments), nullptr,
      nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        // The result and any script error are collected only to be freed, since nothing waits for
        // the outcome of a channel event.
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
      },
      nullptr);
}

}  // namespace vexmar::shell
