// The shell core's window operations ("plugin:window|<operation>") that GTK can answer, for the
// one window "main"; an optional "label" argument must name it. Sizes and positions are in
// physical pixels (logical pixels times the scale factor):
//   inner_size, outer_size -> {width, height}      inner_position, outer_position -> {x, y}
//   cursor_position -> {x, y}                      scale_factor -> number
//   is_visible, is_focused, is_maximized, is_minimized, is_fullscreen, is_resizable,
//   is_decorated, is_maximizable, is_minimizable, is_closable, is_enabled,
//   is_always_on_top -> boolean
//   title -> text       theme -> "light" | "dark"       get_all_windows -> ["main"]
//   current_monitor, primary_monitor, monitor_from_point {x, y} -> monitor or null
//   available_monitors -> [monitor]
//     monitor: {name, position: {x, y}, size: {width, height}, workArea: {position, size},
//               scaleFactor}
//   internal_toggle_maximize -> null (maximizes or restores a resizable window)
// Every other granted window operation answers not_available_text().
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "shell/plugin.h"

namespace vexmar::shell {

std::unique_ptr<Plugin> make_window_plugin();

// The window's theme from the toolkit's settings: "dark" when the application prefers a dark
// theme or the theme's name says it is a dark variant ("Adwaita-dark", "Yaru-Dark"), else
// "light".
std::string window_theme(bool prefer_dark, std::string_view theme_name);

}  // namespace vexmar::shell
