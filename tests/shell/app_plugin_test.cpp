/*
 * Checks the plugin that answers questions about the application's identity, and the text form of
 * version numbers. Each operation goes through call, which turns the plugin's reply into a success
 * flag and a JSON text to compare.
 */
#include "shell/app_plugin.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vexmar::shell {
namespace {

std::pair<bool, std::string> call(Plugin& plugin, const std::string& operation) {
  std::pair<bool, std::string> answer{false, "<none>"};
  plugin.call(operation, nlohmann::json::object(),
              PluginReply(
                  plugin.name(), operation,
                  [&answer](bool ok, std::string json) {
                    answer = {ok, json};
                  },
                  nullptr));
  return answer;
}

TEST(AppPlugin, ReportsTheApplicationsIdentity) {
  const config::AppContext context = config::build_context(config::PageFiles{});
  auto plugin = make_app_plugin(context, "2.50.6");
  ASSERT_EQ(plugin->name(), "app");
  // Replies are JSON, so strings keep their quotes and a missing bundle type is a bare null. The
  // shell version is the one passed to make_app_plugin.
  const std::vector<std::pair<std::string, std::pair<bool, std::string>>> cases = {
      {"name", {true, R"("Vexmar")"}},
      {"version", {true, R"("0.1.3")"}},
      {"identifier", {true, R"("com.vexmar.app")"}},
      {"shell_version", {true, R"("2.50.6")"}},
      {"bundle_type", {true, "null"}},
      {"register_listener",
       {false, R"("Command plugin:app|register_listener is not available in this shell")"}},
      {"remove_listener", {false, R"("Command plugin:app|remove_listener is not available in this shell")"}},
  };
  for (const auto& [operation, expected] : cases) EXPECT_EQ(call(*plugin, operation), expected) << operation;
}

// The hyphen and the plus sign appear only when the part after them is not empty.
TEST(AppPlugin, VersionText) {
  EXPECT_EQ(version_text({0, 1, 3, "", ""}), "0.1.3");
  EXPECT_EQ(version_text({10, 0, 27, "rc.1", ""}), "10.0.27-rc.1");
  EXPECT_EQ(version_text({1, 2, 3, "beta", "build.5"}), "1.2.3-beta+build.5");
}

}  // namespace
}  // namespace vexmar::shell
