/*
 * Checks the access table that build_access_grants produces and the decisions check_access takes
 * from it. The table holds allowed and denied operations, each with its grant records, and a
 * manifest of permissions per plugin. Some tests ask for a decision through granted, others
 * inspect the table directly. An operation passes only if it is allowed, not denied, and requested
 * by a local page in the window named main.
 */
#include "config/access_grants.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexmar::config {
namespace {

// Built on first use and shared by the tests in this process; being const, it cannot carry changes
// from one test to another.
const AccessGrants& grants() {
  static const AccessGrants built = build_access_grants();
  return built;
}

// Fills both window fields of the request with the same name. The defaults describe the local page
// in the main window, so a test spells out only what differs. An empty result from check_access
// means refusal.
bool granted(const std::string& operation, std::string_view window = "main", bool local = true) {
  return check_access(grants(), AccessRequest{operation, window, window, local}).has_value();
}

TEST(AccessGrants, OperationsThePageUsesAreGranted) {
  for (const char* operation :
       {"plugin:dialog|open", "plugin:dialog|save", "plugin:store|load", "plugin:store|get", "plugin:store|set",
        "plugin:store|save", "plugin:event|listen", "plugin:event|unlisten", "plugin:updater|check",
        "plugin:updater|download_and_install", "plugin:process|restart"}) {
    EXPECT_TRUE(granted(operation)) << operation;
  }
}

TEST(AccessGrants, GrantedOperationsThePageDoesNotUseAreAllowedToo) {
  for (const char* operation : {"plugin:store|has", "plugin:process|exit", "plugin:updater|download",
                                "plugin:updater|install", "plugin:event|emit", "plugin:event|emit_to"}) {
    EXPECT_TRUE(granted(operation)) << operation;
  }
}

// Denial wins: each operation stands in both lists and is still refused. The final count shows
// that these six make up the whole denied list.
TEST(AccessGrants, DeniedOperationsAreRefusedThoughAlsoAllowed) {
  for (const char* operation : {"plugin:opener|open", "plugin:opener|execute", "plugin:opener|kill",
                                "plugin:opener|spawn", "plugin:opener|stdin_write", "plugin:log|log"}) {
    EXPECT_TRUE(grants().allowed.contains(operation)) << operation;
    EXPECT_TRUE(grants().denied.contains(operation)) << operation;
    EXPECT_FALSE(granted(operation)) << operation;
  }
  EXPECT_EQ(grants().denied.size(), 6u);
}

// Appearing in a manifest is not a grant: the store manifest below has permissions for clear and
// keys, yet both are refused here. Names match exactly, so a change of letter case or a trailing
// space is refused too.
TEST(AccessGrants, OperationsNoEntryNamesAreRefused) {
  for (const char* operation :
       {"plugin:dialog|ask", "plugin:dialog|confirm", "plugin:dialog|message", "plugin:store|clear",
        "plugin:store|delete", "plugin:store|entries", "plugin:store|get_store", "plugin:store|keys",
        "plugin:store|length", "plugin:store|reload", "plugin:store|reset", "plugin:store|values",
        "plugin:window|close", "plugin:window|set_title", "plugin:window|start_dragging", "plugin:nothing|at_all",
        "plugin:store|GET", "plugin:store|get ", "parse_file"}) {
    EXPECT_FALSE(granted(operation)) << operation;
  }
}

// Walks the whole allowed list, so newly allowed operations are covered as well. The name "mainly"
// would slip through if windows were matched by prefix, and the last check keeps the right window
// but makes the page foreign.
TEST(AccessGrants, OtherWindowsAndForeignPagesAreRefusedEverything) {
  for (const auto& [operation, records] : grants().allowed) {
    EXPECT_FALSE(granted(operation, "settings")) << operation;
    EXPECT_FALSE(granted(operation, "mainly")) << operation;
    EXPECT_FALSE(granted(operation, "main", false)) << operation;
  }
}

TEST(AccessGrants, EveryRecordIsLocalForWindowMainWithoutScopes) {
  const GrantRecord expected{GrantOrigin::Local, {}, {"main"}, {}, std::nullopt};
  for (const auto* list : {&grants().allowed, &grants().denied}) {
    for (const auto& [operation, records] : *list) {
      // An empty record list would pass the loop below without comparing anything.
      ASSERT_FALSE(records.empty()) << operation;
      for (const GrantRecord& record : records) EXPECT_EQ(record, expected) << operation;
    }
  }
  EXPECT_TRUE(grants().command_scopes.empty());
  EXPECT_TRUE(grants().global_scopes.empty());
  EXPECT_FALSE(grants().checks_app_commands);
}

// Records are kept side by side and not merged when an operation is selected more than once:
// updater|check holds two, store|get only one.
TEST(AccessGrants, OperationsSelectedTwiceHoldTwoRecords) {
  for (const char* operation :
       {"plugin:log|log", "plugin:opener|open", "plugin:updater|check", "plugin:updater|download_and_install"}) {
    EXPECT_EQ(grants().allowed.at(operation).size(), 2u) << operation;
  }
  EXPECT_EQ(grants().allowed.at("plugin:store|get").size(), 1u);
}

TEST(AccessGrants, ManifestsHoldAnAllowAndADenyPerOperation) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"dialog", {"ask", "confirm", "message", "open", "save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"log", {"log"}},
      {"opener", {"execute", "kill", "open", "spawn", "stdin_write"}},
      {"process", {"exit", "restart"}},
      {"store", {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload", "reset",
                 "save", "set", "values"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
  };
  // The extra manifest is core, which has no permissions of its own and is checked at the end.
  ASSERT_EQ(grants().manifests.size(), expected.size() + 1);
  for (const auto& [plugin, operations] : expected) {
    const PermissionManifest& manifest = grants().manifests.at(plugin);
    // One allow and one deny for each operation, so dialog with its 5 operations has 10
    // permissions.
    EXPECT_EQ(manifest.permissions.size(), operations.size() * 2) << plugin;
    EXPECT_EQ(manifest.default_set.identifier, "default");
    for (const std::string& operation : operations) {
      // Permission identifiers use hyphens where operations use underscores:
      // allow-download-and-install allows download_and_install.
      std::string suffix = operation;
      std::replace(suffix.begin(), suffix.end(), '_', '-');
      EXPECT_EQ(manifest.permissions.at("allow-" + suffix).allow, std::vector<std::string>{operation});
      EXPECT_EQ(manifest.permissions.at("deny-" + suffix).deny, std::vector<std::string>{operation});
    }
  }
  EXPECT_EQ(grants().manifests.at("core").default_set.permissions, std::vector<std::string>{"event:default"});
  EXPECT_TRUE(grants().manifests.at("core").permissions.empty());
}

}  // namespace
}  // namespace vexmar::config
