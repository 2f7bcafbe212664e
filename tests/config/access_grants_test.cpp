/*
 * Pins down which operations the main window may call, using the real access tables and the
 * function that checks a request against them. The tests first ask about single operations, then
 * about other windows and non-local pages, and finally compare the complete lists and their
 * totals. A request passes only if it is allowed, not denied, and comes from a local page in the
 * window named main. The tables are built once and shared read-only by the tests, so adding or
 * removing a permission will usually require changes to several expectations here.
 */
#include "config/access_grants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace vexmar::config {
namespace {

// A function-local static is built on first use and then reused. It is const, so no test can
// change what a later one sees.
const AccessGrants& grants() {
  static const AccessGrants built = build_access_grants();
  return built;
}

// The defaults describe the normal caller, a local page in the main window, so a test names only
// what it varies. The one window argument fills two fields of the request. A result with a value
// means access was given.
bool granted(const std::string& operation, std::string_view window = "main", bool local = true) {
  return check_access(grants(), AccessRequest{operation, window, window, local}).has_value();
}

TEST(AccessGrants, OperationsThePageUsesAreGranted) {
  for (const char* operation :
       {"plugin:dialog|open", "plugin:dialog|save", "plugin:store|load", "plugin:store|get",
        "plugin:store|set", "plugin:store|save", "plugin:event|listen", "plugin:event|unlisten",
        "plugin:updater|check", "plugin:updater|download_and_install", "plugin:process|restart"}) {
    EXPECT_TRUE(granted(operation)) << operation;
  }
}

TEST(AccessGrants, GrantedOperationsThePageDoesNotUseAreAllowedToo) {
  for (const char* operation : {"plugin:store|has", "plugin:process|exit", "plugin:updater|download",
                                "plugin:updater|install", "plugin:event|emit", "plugin:event|emit_to"}) {
    EXPECT_TRUE(granted(operation)) << operation;
  }
}

TEST(AccessGrants, DeniedOperationsAreRefusedThoughAlsoAllowed) {
  for (const char* operation : {"plugin:opener|open", "plugin:opener|execute", "plugin:opener|kill",
                                "plugin:opener|spawn", "plugin:opener|stdin_write", "plugin:log|log"}) {
    // The operation has to be in both tables for this test to mean anything; otherwise the refusal
    // could come from a missing allowance and would not show that a denial wins.
    EXPECT_TRUE(grants().allowed.contains(operation)) << operation;
    EXPECT_TRUE(grants().denied.contains(operation)) << operation;
    EXPECT_FALSE(granted(operation)) << operation;
  }
  // Matches the six names above, so a new denial has to be added to this list as well.
  EXPECT_EQ(grants().denied.size(), 6u);
}

TEST(AccessGrants, OperationsNoEntryNamesAreRefused) {
  // Lookup is by exact text: "GET" and "get " with a trailing space both miss the granted
  // "plugin:store|get". The application's own command name, which has no plugin prefix, is refused
  // by this check too.
  for (const char* operation :
       {"plugin:dialog|ask", "plugin:dialog|confirm", "plugin:dialog|message", "plugin:store|clear",
        "plugin:store|delete", "plugin:store|entries", "plugin:store|get_store", "plugin:store|keys",
        "plugin:store|length", "plugin:store|reload", "plugin:store|reset", "plugin:store|values",
        "plugin:window|close", "plugin:window|set_title", "plugin:window|start_dragging",
        "plugin:nothing|at_all", "plugin:store|GET", "plugin:store|get ", "parse_file"}) {
    EXPECT_FALSE(granted(operation)) << operation;
  }
}

TEST(AccessGrants, OtherWindowsAndForeignPagesAreRefusedEverything) {
  // Goes through the whole allowed table, so newly granted operations are covered without editing
  // this test.
  for (const auto& [operation, records] : grants().allowed) {
    EXPECT_FALSE(granted(operation, "settings")) << operation;
    // "mainly" begins with "main", so this would fail if the window name were matched as a prefix.
    EXPECT_FALSE(granted(operation, "mainly")) << operation;
    EXPECT_FALSE(granted(operation, "main", false)) << operation;
  }
}

TEST(AccessGrants, EveryRecordIsLocalForWindowMainWithoutScopes) {
  const GrantRecord expected{GrantOrigin::Local, {}, {"main"}, {}, std::nullopt};
  for (const auto* list : {&grants().allowed, &grants().denied}) {
    for (const auto& [operation, records] : *list) {
      // An empty list would let the inner loop pass without comparing anything.
      ASSERT_FALSE(records.empty()) << operation;
      // Comparing whole records means that a grant for a further window, or one with a scope,
      // fails here.
      for (const GrantRecord& record : records) EXPECT_EQ(record, expected) << operation;
    }
  }
  EXPECT_TRUE(grants().command_scopes.empty());
  EXPECT_TRUE(grants().global_scopes.empty());
  EXPECT_FALSE(grants().checks_app_commands);
}

TEST(AccessGrants, OperationsSelectedTwiceHoldTwoRecords) {
  for (const char* operation : {"plugin:log|log", "plugin:opener|open", "plugin:updater|check",
                                "plugin:updater|download_and_install"}) {
    // Being selected by two entries adds a second record for the same operation and does not merge
    // them. The single record of the store operation below is the counterexample.
    EXPECT_EQ(grants().allowed.at(operation).size(), 2u) << operation;
  }
  EXPECT_EQ(grants().allowed.at("plugin:store|get").size(), 1u);
}

// Every operation the window may use, by plugin: the core's nine default sets and the
// selections of the other plugins, and nothing else.
TEST(AccessGrants, AllowedListIsExactlyTheGrantedOperations) {
  // The names are plain operation names without the plugin prefix, which is added further down.
  // The first nine groups hold 88 operations and the other six hold 19, which gives the total of
  // 107 checked below.
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
        "version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"available_monitors",
        "current_monitor",
        "cursor_position",
        "get_all_windows",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "scale_factor",
        "theme",
        "title"}},
      {"dialog", {"open", "save"}},
      {"log", {"log"}},
      {"process", {"exit", "restart"}},
      {"opener", {"execute", "kill", "open", "spawn", "stdin_write"}},
      {"store", {"get", "has", "load", "save", "set"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
  };
  // Both sides become sets of full identifiers, so the comparison ignores order and fails on a
  // missing operation as well as on an extra one.
  std::set<std::string> expected_ids;
  for (const auto& [plugin, operations] : expected) {
    for (const std::string& operation : operations)
      expected_ids.insert(operation_identifier(plugin, operation));
  }
  std::set<std::string> allowed_ids;
  for (const auto& [operation, records] : grants().allowed) allowed_ids.insert(operation);
  EXPECT_EQ(allowed_ids, expected_ids);
  EXPECT_EQ(grants().allowed.size(), 107u);
  // The denial leaves 101 usable; the window's getters among them.
  std::size_t usable = 0;
  // Counts through the access check and not from the table sizes, so the effect of the denials is
  // measured: 107 allowed minus the 6 denied leaves 101.
  for (const std::string& operation : allowed_ids) usable += granted(operation) ? 1 : 0;
  EXPECT_EQ(usable, 101u);
  for (const char* operation :
       {"plugin:window|is_visible", "plugin:window|inner_size", "plugin:app|version", "plugin:app|name",
        "plugin:app|identifier", "plugin:menu|new", "plugin:path|join"}) {
    EXPECT_TRUE(granted(operation)) << operation;
  }
}

TEST(AccessGrants, ManifestsHoldAnAllowAndADenyPerOperation) {
  // These are the operations each plugin defines, not the ones granted. The webview plugin, for
  // example, defines 18, of which the list above allows 4.
  const std::vector<std::pair<std::string, std::size_t>> operation_counts = {
      {"app", 14},      {"event", 4},   {"image", 5},    {"menu", 22},   {"path", 8},
      {"resources", 1}, {"tray", 11},   {"webview", 18}, {"window", 76}, {"dialog", 5},
      {"log", 1},       {"process", 2}, {"opener", 5},   {"store", 14},  {"updater", 4},
  };
  // The fifteen plugins listed here plus "core", which is checked separately because it has no
  // operations of its own.
  ASSERT_EQ(grants().manifests.size(), 16u);
  std::size_t operations = 0, permissions = 0;
  for (const auto& [plugin, count] : operation_counts) {
    const PermissionManifest& manifest = grants().manifests.at(plugin);
    // Twice the count, since each operation has one permission that allows it and one that denies
    // it.
    EXPECT_EQ(manifest.permissions.size(), count * 2) << plugin;
    EXPECT_EQ(manifest.default_set.identifier, "default") << plugin;
    for (const auto& [identifier, permission] : manifest.permissions) {
      // Exactly one operation, allowed by "allow-" and denied by "deny-", "_" written "-".
      const bool allows = identifier.starts_with("allow-");
      // The prefix decides which list must hold the operation; the opposite list has to be empty,
      // so a permission never allows and denies at once.
      const std::vector<std::string>& named = allows ? permission.allow : permission.deny;
      ASSERT_EQ(named.size(), 1u) << plugin << ":" << identifier;
      EXPECT_TRUE((allows ? permission.deny : permission.allow).empty()) << plugin << ":" << identifier;
      std::string suffix = named.front();
      // Rebuilds the identifier from the operation: "get_store" becomes "get-store", which must
      // appear as "allow-get-store" or "deny-get-store".
      std::replace(suffix.begin(), suffix.end(), '_', '-');
      EXPECT_EQ(identifier, (allows ? "allow-" : "deny-") + suffix);
      // Looks up the partner with the opposite prefix, so an operation that can be allowed but not
      // denied, or the reverse, fails.
      EXPECT_TRUE(manifest.permissions.contains((allows ? "deny-" : "allow-") + suffix)) << identifier;
    }
    operations += count;
    permissions += manifest.permissions.size();
  }
  // The totals guard the table in this test as well: 190 operations with two permissions each make
  // 380.
  EXPECT_EQ(operations, 190u);
  EXPECT_EQ(permissions, 380u);
  // The core entry only gathers the default sets of nine other manifests. The comparison is on a
  // vector, so their order matters too.
  EXPECT_EQ(grants().manifests.at("core").default_set.permissions,
            (std::vector<std::string>{"app:default", "event:default", "image:default", "menu:default",
                                      "path:default", "resources:default", "tray:default", "webview:default",
                                      "window:default"}));
  EXPECT_TRUE(grants().manifests.at("core").permissions.empty());
  // Default sets that leave operations out: those operations are refused.
  for (const char* operation : {"plugin:app|app_hide", "plugin:app|set_app_theme", "plugin:webview|print",
                                "plugin:webview|create_webview_window", "plugin:window|set_title",
                                "plugin:window|set_simple_fullscreen"}) {
    EXPECT_FALSE(granted(operation)) << operation;
  }
}

}  // namespace
}  // namespace vexmar::config
