// The application's fixed configuration: identity, the one window, the page's build settings,
// packaging icons and the updater's settings. Compiled in; nothing is read at run time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/updater_settings.h"

namespace vexmar::config {

// The one window's settings. Unset optionals leave the shell's behaviour without them.
struct WindowSettings {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x, y;
  double width = 1200;
  double height = 600;
  std::optional<double> min_width = 200, min_height = 100;
  std::optional<double> max_width, max_height;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  std::string title = "Vexmar";
  bool fullscreen = false, maximized = false;
  bool focus = true, focusable = true, visible = true;
  bool transparent = true;
  bool decorations = true, shadow = true;
  std::optional<std::string> theme;
  bool zoom_hotkeys_enabled = false;
  bool incognito = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  bool javascript_disabled = false;
  std::optional<std::string> background_color;
  std::optional<std::string> user_agent;
  bool always_on_bottom = false, always_on_top = false, visible_on_all_workspaces = false;
  bool content_protected = false, skip_taskbar = false;
  bool hidden_title = false, accept_first_mouse = false;
  bool browser_extensions_enabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::string scroll_bar_style = "default";
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowSettings> windows;
  std::string dev_url;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  UpdaterSettings updater;  // the `plugins` entry "updater"; no other plugin has settings
};

struct SemanticVersion {
  unsigned major = 0, minor = 0, patch = 0;
  std::string pre_release, build;

  bool operator==(const SemanticVersion&) const = default;
};

struct PackageDescription {
  std::string package_name;
  SemanticVersion package_version;
  std::string authors;
  std::string description;
  std::string short_name;
};

// The default window icon: 16 x 16 pixels, 8-bit RGBA, rows from the top.
struct WindowIcon {
  static constexpr int width = 16;
  static constexpr int height = 16;
  const unsigned char* rgba;  // width * height * 4 bytes
};

const WindowIcon& window_icon();

// The program's version: the project version of the build (CMakeLists.txt), its one home.
std::string built_version();

// The updater's settings as the build configured them (endpoints, public key, test CA).
UpdaterSettings built_updater_settings();

// Parses "major.minor.patch" with optional "-pre" and "+build"; nullopt when malformed.
std::optional<SemanticVersion> parse_semantic_version(const std::string& text);

}  // namespace vexmar::config
