/*
 * Strips stock navigation entries from a WebKit context menu just before it is shown. The signal
 * handler runs remove_navigation_items, which first drops the entries and then tidies the
 * separators, and it suppresses the menu if nothing is left.
 */
#include "shell/context_menu.h"

#include <vector>

namespace vexmar::shell {

namespace {

bool is_navigation(WebKitContextMenuItem* item) {
  switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      return true;
    default:
      return false;
  }
}

// Returns a copy of the list, because removing items while walking the menu's own list would break
// the walk.
std::vector<WebKitContextMenuItem*> items_of(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuItem*> items;
  for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
    items.push_back(WEBKIT_CONTEXT_MENU_ITEM(node->data));
  }
  return items;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  remove_navigation_items(menu);
  return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace

void remove_navigation_items(WebKitContextMenu* menu) {
  for (WebKitContextMenuItem* item : items_of(menu)) {
    if (is_navigation(item)) webkit_context_menu_remove(menu, item);
  }
  bool after_separator = true;  // at the start, a separator separates nothing
  WebKitContextMenuItem* last_separator = nullptr;
  for (WebKitContextMenuItem* item : items_of(menu)) {
    if (!webkit_context_menu_item_is_separator(item)) {
      after_separator = false;
      last_separator = nullptr;
      continue;
    }
    if (after_separator) {
      webkit_context_menu_remove(menu, item);
      continue;
    }
    // Kept for now, but removed at the end unless an ordinary item follows: separator, Copy,
    // separator, separator loses the first, then the fourth, and finally the third.
    after_separator = true;
    last_separator = item;
  }
  if (last_separator) webkit_context_menu_remove(menu, last_separator);
}

void attach_context_menu_filter(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace vexmar::shell
