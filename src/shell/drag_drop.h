// File drags from other programs onto the web view become the page's drag-and-drop events
// ("enter" with the dragged paths, "over", "drop" with the dropped paths, "leave") instead of
// WebKit's default, which would navigate to a dropped file. Drags inside the page are left to
// WebKit.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/event_plugin.h"

namespace vexmar::shell {

void attach_drag_drop(WebKitWebView* view, EventHub& hub);

}  // namespace vexmar::shell
