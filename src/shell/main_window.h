// The application's one window and its web view, made from the WindowSettings.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "base/result.h"
#include "config/app_context.h"

namespace vexmar::shell {

// The main window once it exists (dialogs are made modal to it), else null.
GtkWindow* main_window();

struct MainWindowParts {
  GtkWindow* window;
  WebKitWebView* view;
};

// Makes the window and its web view showing the application's start page. Fails when the
// toolkit or WebKit cannot make either.
Result<MainWindowParts> create_main_window(const config::WindowSettings& settings,
                                           const config::WindowIcon& icon, WebKitWebContext* context,
                                           WebKitUserContentManager* content, bool controlled_by_automation);

}  // namespace vexmar::shell
