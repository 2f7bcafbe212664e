/*
 * Lets a WebDriver session drive the program's existing view. enable_automation hangs one
 * AutomationTarget on the context's signal; when a session starts, the same target supplies the
 * version and is passed on to the handler that answers the driver's request for a view.
 */
#include "shell/automation.h"

#include <cstdio>
#include <cstdlib>

namespace vexmar::shell {

namespace {

struct AutomationTarget {
  WebKitWebView** view;
  unsigned major = 0, minor = 0, micro = 0;
};

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* target = static_cast<AutomationTarget*>(data);
  return *target->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* target = static_cast<AutomationTarget*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Vexmar");
  webkit_application_info_set_version(info, target->major, target->minor, target->micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), target);
}

}  // namespace

bool automation_requested() {
  const char* server = std::getenv("WEBKIT_INSPECTOR_SERVER");
  return server && *server;
}

void enable_automation(WebKitWebContext* context, WebKitWebView** view, const char* version) {
  auto* target = new AutomationTarget{view};
  // Parts that do not parse keep their zero: "2.5" gives major 2, minor 5, micro 0.
  std::sscanf(version, "%u.%u.%u", &target->major, &target->minor, &target->micro);
  webkit_web_context_set_automation_allowed(context, TRUE);
  // The closure owns the target and deletes it once the handler is disconnected.
  g_signal_connect_data(
      context, "automation-started", G_CALLBACK(on_automation_started), target,
      [](gpointer data, GClosure*) { delete static_cast<AutomationTarget*>(data); }, GConnectFlags{});
}

}  // namespace vexmar::shell
