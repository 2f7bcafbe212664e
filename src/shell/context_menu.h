// The web view's context menu without navigation: Back, Forward, Stop and Reload have no
// meaning for the application's one page, and Reload would drop the user's files and choices
// without a question. Editing items (Copy, Paste...) stay.
#pragma once

#include <webkit2/webkit2.h>

namespace vexmar::shell {

// Removes the navigation items from the menu, and the separators their removal leaves at
// either end or next to each other.
void remove_navigation_items(WebKitContextMenu* menu);

// Filters every context menu of the view; a menu left empty is not shown.
void attach_context_menu_filter(WebKitWebView* view);

}  // namespace vexmar::shell
