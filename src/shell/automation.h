// WebDriver automation: allowed only when WebKitWebDriver started the program (it sets
// WEBKIT_INSPECTOR_SERVER for the program it launches); the session then drives the one view.
#pragma once

#include <webkit2/webkit2.h>

namespace vexmar::shell {

bool automation_requested();

// Allows automation on `context`; sessions get the application's name and version and are
// handed `*view` (which must exist by the time the driver asks for it).
void enable_automation(WebKitWebContext* context, WebKitWebView** view, const char* version);

}  // namespace vexmar::shell
