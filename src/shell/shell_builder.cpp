// The GTK + WebKitGTK shell: builds the web context, bridge and plugins, and runs the loop.
#include "shell/shell_builder.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>

#include "shell/app_plugin.h"
#include "shell/asset_scheme.h"
#include "shell/automation.h"
#include "shell/bridge.h"
#include "shell/context_menu.h"
#include "shell/drag_drop.h"
#include "shell/event_plugin.h"
#include "shell/main_window.h"
#include "shell/process_plugin.h"
#include "shell/shell_errors.h"
#include "shell/startup.h"
#include "shell/window_plugin.h"

namespace vexmar::shell {

namespace {

// Each application command runs to completion on a worker of its own; if no thread can be
// started it runs where it was received, which still answers it.
void run_on_worker(std::function<void()> task) {
  try {
    std::thread(task).detach();
  } catch (const std::system_error&) {
    task();
  }
}

// The web engine's version at run time, which the app plugin reports as the shell's.
std::string engine_version() {
  return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

gboolean on_terminate_signal(gpointer) {
  request_exit(0);
  return G_SOURCE_CONTINUE;
}

class WebShell final : public Shell {
 public:
  WebShell(ShellBuilder builder, config::AppContext context)
      : context_(std::move(context)),
        setup_(builder.setup()),
        router_(context_.grants, builder.command_handler(), run_on_worker),
        bridge_(router_, make_bridge_key()),
        automation_(automation_requested()) {
    // The core's own plugins first; start-up's plugins follow in their order.
    router_.add_plugin(make_app_plugin(context_, engine_version()));
    router_.add_plugin(make_event_plugin(events_));
    router_.add_plugin(make_window_plugin());
    for (const ShellBuilder::PluginEntry& entry : builder.plugins()) {
      if (!entry.make) continue;
      if (auto plugin = entry.make(context_)) router_.add_plugin(std::move(plugin));
    }
  }

  [[noreturn]] void run() override {
    g_idle_add(
        [](gpointer self) -> gboolean {
          static_cast<WebShell*>(self)->start();
          return G_SOURCE_REMOVE;
        },
        this);
    g_unix_signal_add(SIGTERM, on_terminate_signal, nullptr);
    g_unix_signal_add(SIGINT, on_terminate_signal, nullptr);
    gtk_main();
    std::fflush(nullptr);
    // Workers still running a command must not meet destroyed globals: leave at once.
    std::_Exit(requested_exit_code());
  }

 private:
  // Runs when the loop starts: the window, its web view and the setup hook.
  void start() {
    const std::string& identifier = context_.config.identifier;
    gchar* data_dir = g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr);
    gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
    g_free(data_dir);
    g_free(cache_dir);
    WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    if (!web_context) setup_failed(web_context_not_created_text());
    register_asset_scheme(web_context, &context_.page.assets);
    if (automation_) enable_automation(web_context, &view_, context_.config.version.c_str());

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    bridge_.attach(content);

    const config::WindowSettings& settings = context_.config.windows.front();
    auto parts =
        create_main_window(settings, *context_.default_window_icon, web_context, content, automation_);
    g_object_unref(content);
    if (!parts) setup_failed(parts.error());
    view_ = parts->view;
    bridge_.set_view(view_);
    if (settings.drag_drop_enabled) attach_drag_drop(view_, events_);
    attach_context_menu_filter(view_);
    // A new document brings its own callbacks; listeners of the one before are gone.
    g_signal_connect(view_, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer hub) {
                       if (event == WEBKIT_LOAD_COMMITTED) static_cast<EventHub*>(hub)->clear();
                     }),
                     &events_);

    Status setup = setup_ ? setup_() : ok_status();
    if (!setup) setup_failed(setup.error());
  }

  config::AppContext context_;
  ShellBuilder::SetupHook setup_;
  EventHub events_;
  RequestRouter router_;
  Bridge bridge_;
  bool automation_;
  WebKitWebView* view_ = nullptr;
};

}  // namespace

Result<std::unique_ptr<Shell>> build_shell(ShellBuilder builder, config::AppContext context) {
  g_set_prgname("vexmar");
  g_set_application_name(context.config.product_name.c_str());
  int argc = 0;
  char** argv = nullptr;
  if (!gtk_init_check(&argc, &argv)) {
    const char* display = g_getenv("DISPLAY");
    return fail(display_not_opened_text(display ? display : ""));
  }
  if (context.config.windows.empty()) return fail(no_window_configured_text());
  if (!context.default_window_icon) return fail(no_window_icon_text());
  return std::unique_ptr<Shell>(std::make_unique<WebShell>(std::move(builder), std::move(context)));
}

}  // namespace vexmar::shell
