/*
 * Checks on real WebKit menus that remove_navigation_items takes out back, forward, stop and
 * reload, along with separators that no longer divide anything. Each case builds a menu from a
 * list of actions, changes it in place and reads it back as a list, so before and after compare as
 * plain vectors.
 */
#include "shell/context_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexmar::shell {
namespace {

// A marker for these lists only; menu_of and actions_of must agree on it.
constexpr auto separator = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;

// A menu of stock items, NO_ACTION standing for a separator.
WebKitContextMenu* menu_of(const std::vector<WebKitContextMenuAction>& actions) {
  WebKitContextMenu* menu = webkit_context_menu_new();
  for (WebKitContextMenuAction action : actions) {
    // A new item has a floating reference that the menu takes over, so items need no unref of
    // their own.
    webkit_context_menu_append(menu, action == separator
                                         ? webkit_context_menu_item_new_separator()
                                         : webkit_context_menu_item_new_from_stock_action(action));
  }
  return menu;
}

std::vector<WebKitContextMenuAction> actions_of(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuAction> actions;
  for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
    // Asked first, so that a separator always reads back as the marker.
    actions.push_back(webkit_context_menu_item_is_separator(item)
                          ? separator
                          : webkit_context_menu_item_get_stock_action(item));
  }
  return actions;
}

TEST(ContextMenu, NavigationItemsAndTheSeparatorsTheyLeaveAreRemoved) {
  using Actions = std::vector<WebKitContextMenuAction>;
  struct Case {
    const char* name;
    Actions before;
    Actions after;
  };
  // In the collapse case, removing Reload leaves two separators side by side, of which one stays,
  // and removing Stop leaves one at the end, which goes.
  const std::vector<Case> cases = {
      {"page menu: only navigation",
       {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
        WEBKIT_CONTEXT_MENU_ACTION_STOP, WEBKIT_CONTEXT_MENU_ACTION_RELOAD},
       {}},
      {"navigation then inspector",
       {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_RELOAD, separator,
        WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
       {WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT}},
      {"editing items stay",
       {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE,
        separator, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL},
       {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE,
        separator, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}},
      {"separators between removed items collapse",
       {WEBKIT_CONTEXT_MENU_ACTION_COPY, separator, WEBKIT_CONTEXT_MENU_ACTION_RELOAD, separator,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, separator, WEBKIT_CONTEXT_MENU_ACTION_STOP},
       {WEBKIT_CONTEXT_MENU_ACTION_COPY, separator, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}},
      {"empty menu", {}, {}},
  };
  for (const Case& test : cases) {
    WebKitContextMenu* menu = menu_of(test.before);
    remove_navigation_items(menu);
    EXPECT_EQ(actions_of(menu), test.after) << test.name;
    // menu_of hands its reference to the caller, so each round releases its own menu.
    g_object_unref(menu);
  }
}

}  // namespace
}  // namespace vexmar::shell
