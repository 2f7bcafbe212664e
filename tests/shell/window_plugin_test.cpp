/*
 * Tests the window plugin without a real window: how the theme is derived from the toolkit's
 * settings, and which errors the operations answer when no window is there. `call` collects a
 * reply as the raw JSON text, so expected errors carry their quotes.
 */
#include "shell/window_plugin.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vexmar::shell {
namespace {

std::pair<bool, std::string> call(Plugin& plugin, const std::string& operation,
                                  nlohmann::json args = nlohmann::json::object()) {
  std::pair<bool, std::string> answer{false, "<none>"};
  plugin.call(operation, args,
              PluginReply(
                  plugin.name(), operation,
                  [&answer](bool ok, std::string json) {
                    answer = {ok, json};
                  },
                  nullptr));
  return answer;
}

TEST(WindowPlugin, ThemeFromTheToolkitSettings) {
  // A true flag means dark whatever the name. Otherwise the name has to end in "-dark" or "-Dark":
  // "Darkness" and a bare "dark" lack the hyphen and stay light.
  const std::vector<std::tuple<bool, std::string, std::string>> cases = {
      {false, "Adwaita", "light"},
      {false, "Adwaita-dark", "dark"},
      {false, "Yaru-Dark", "dark"},
      {true, "Adwaita", "dark"},
      {false, "", "light"},
      {false, "Darkness", "light"},
      {false, "-dark", "dark"},
      {false, "dark", "light"},
      {false, "HighContrast", "light"},
  };
  for (const auto& [prefer_dark, name, expected] : cases) {
    EXPECT_EQ(window_theme(prefer_dark, name), expected) << prefer_dark << " " << name;
  }
}

// The window's answers themselves are checked end to end, on the real window.
TEST(WindowPlugin, WithoutTheWindowGettersAnswerNotFound) {
  auto plugin = make_window_plugin();
  ASSERT_EQ(plugin->name(), "window");
  for (const char* operation :
       {"is_visible", "inner_size", "title", "theme", "current_monitor", "scale_factor"}) {
    // Without a label the plugin looks for "main"; the call with "settings" below shows that a
    // given label is used instead.
    EXPECT_EQ(call(*plugin, operation), (std::pair<bool, std::string>{false, R"("Window main not found")"}))
        << operation;
  }
  EXPECT_EQ(call(*plugin, "is_visible", {{"label", "settings"}}),
            (std::pair<bool, std::string>{false, R"("Window settings not found")"}));
  // Operations without a counterpart here say so, window or not.
  for (const char* operation : {"set_icon", "close", "set_title"}) {
    EXPECT_EQ(call(*plugin, operation),
              (std::pair<bool, std::string>{false, std::string(R"("Command plugin:window|)") + operation +
                                                       R"( is not available in this shell")"}))
        << operation;
  }
}

}  // namespace
}  // namespace vexmar::shell
