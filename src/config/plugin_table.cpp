/*
 * Holds the constant tables behind the window's grants: which operations each plugin has, which of
 * them its default set covers, and which permissions window "main" selects. Two functions expose
 * the tables as read-only spans, and nothing here evaluates a permission. Operation names are
 * local to their plugin, while capability entries put a prefix before a colon, so the lists must
 * agree in spelling. A new operation needs its array and that array's size extended, and a
 * capability entry unless a selected default set covers it.
 */
#include "config/plugin_table.h"

#include <array>

namespace vexmar::config {

namespace {

using Ops = std::string_view;

// The shell core's nine built-in plugins, with each plugin's default set. Not all of their
// operations have a counterpart in this shell; a granted one that has none answers that it is
// not available here.
constexpr std::array<Ops, 14> app_ops{"app_hide",
                                      "app_show",
                                      "bundle_type",
                                      "default_window_icon",
                                      "fetch_data_store_identifiers",
                                      "identifier",
                                      "name",
                                      "register_listener",
                                      "remove_data_store",
                                      "remove_listener",
                                      "set_app_theme",
                                      "set_dock_visibility",
                                      "shell_version",
                                      "version"};
// Half of the fourteen: the getters for name, version and the like, and the listener pair. The
// calls that hide or show the application, touch data stores or change theme and dock are left
// out, as is "default_window_icon", and no capability entry adds them back.
constexpr std::array<Ops, 7> app_default{"bundle_type",     "identifier",    "name",   "register_listener",
                                         "remove_listener", "shell_version", "version"};
// The table row passes this array twice, as operations and as default set, so a name added here
// joins the default at once. The same holds for every plugin that has no separate default array.
constexpr std::array<Ops, 4> event_ops{"emit", "emit_to", "listen", "unlisten"};
// Names need to be unique only within one plugin: "new" is also in the menu and tray lists, yet
// the identifiers "plugin:image|new" and "plugin:menu|new" stay distinct.
constexpr std::array<Ops, 5> image_ops{"from_bytes", "from_path", "new", "rgba", "size"};
// The compiler checks the written size one way only: a twenty-third name without a new size does
// not compile, but a size of 23 with 22 names does, and leaves an empty name at the end. Change
// both together when adding or removing a name.
constexpr std::array<Ops, 22> menu_ops{"append",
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
                                       "text"};
constexpr std::array<Ops, 8> path_ops{"basename", "dirname",   "extname", "is_absolute",
                                      "join",     "normalize", "resolve", "resolve_directory"};
constexpr std::array<Ops, 1> resources_ops{"close"};
// The default set is this whole list, calls that create or remove an icon included, whereas window
// and webview keep their creating calls out of their defaults.
constexpr std::array<Ops, 11> tray_ops{"get_by_id",
                                       "new",
                                       "remove_by_id",
                                       "set_icon",
                                       "set_icon_as_template",
                                       "set_menu",
                                       "set_show_menu_on_left_click",
                                       "set_temp_dir_path",
                                       "set_title",
                                       "set_tooltip",
                                       "set_visible"};
// The setters, "print", "reparent" and the calls that create, close, hide or show a webview stand
// only in this list and not in webview_default. Being named here does not grant an operation.
constexpr std::array<Ops, 18> webview_ops{"clear_all_browsing_data",
                                          "create_webview",
                                          "create_webview_window",
                                          "get_all_webviews",
                                          "internal_toggle_devtools",
                                          "print",
                                          "reparent",
                                          "set_webview_auto_resize",
                                          "set_webview_background_color",
                                          "set_webview_focus",
                                          "set_webview_position",
                                          "set_webview_size",
                                          "set_webview_zoom",
                                          "webview_close",
                                          "webview_hide",
                                          "webview_position",
                                          "webview_show",
                                          "webview_size"};
// Must repeat names of the operation list exactly, as nothing here compares the two arrays. These
// are three getters and the devtools toggle, so a page that sets the zoom, for example, would need
// a further capability entry.
constexpr std::array<Ops, 4> webview_default{"get_all_webviews", "internal_toggle_devtools",
                                             "webview_position", "webview_size"};
// Fifty of the seventy-six names are absent from window_default, among them "close", "minimize",
// "set_title" and "start_dragging". Mind the near pair: "internal_toggle_maximize" is in the
// default, the plain "toggle_maximize" is not. The capability has no entry for a single window
// operation, so it selects none beyond the default.
constexpr std::array<Ops, 76> window_ops{"available_monitors",
                                         "center",
                                         "close",
                                         "create",
                                         "current_monitor",
                                         "cursor_position",
                                         "destroy",
                                         "get_all_windows",
                                         "hide",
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
                                         "maximize",
                                         "minimize",
                                         "monitor_from_point",
                                         "outer_position",
                                         "outer_size",
                                         "primary_monitor",
                                         "request_user_attention",
                                         "scale_factor",
                                         "set_always_on_bottom",
                                         "set_always_on_top",
                                         "set_background_color",
                                         "set_badge_count",
                                         "set_badge_label",
                                         "set_closable",
                                         "set_content_protected",
                                         "set_cursor_grab",
                                         "set_cursor_icon",
                                         "set_cursor_position",
                                         "set_cursor_visible",
                                         "set_decorations",
                                         "set_effects",
                                         "set_enabled",
                                         "set_focus",
                                         "set_focusable",
                                         "set_fullscreen",
                                         "set_icon",
                                         "set_ignore_cursor_events",
                                         "set_max_size",
                                         "set_maximizable",
                                         "set_min_size",
                                         "set_minimizable",
                                         "set_overlay_icon",
                                         "set_position",
                                         "set_progress_bar",
                                         "set_resizable",
                                         "set_shadow",
                                         "set_simple_fullscreen",
                                         "set_size",
                                         "set_size_constraints",
                                         "set_skip_taskbar",
                                         "set_theme",
                                         "set_title",
                                         "set_title_bar_style",
                                         "set_visible_on_all_workspaces",
                                         "show",
                                         "start_dragging",
                                         "start_resize_dragging",
                                         "theme",
                                         "title",
                                         "toggle_maximize",
                                         "unmaximize",
                                         "unminimize"};
// The window's getters, and the toggle its title bar's double click uses.
constexpr std::array<Ops, 26> window_default{"available_monitors",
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
                                             "title"};

// All five make up the dialog default, but the capability selects "open" and "save" one by one
// instead of "dialog:default", which leaves "ask", "confirm" and "message" without a grant.
constexpr std::array<Ops, 5> dialog_ops{"ask", "confirm", "message", "open", "save"};
// The default set consists of this one operation, so "log:default" and "log:allow-log" select the
// same thing, and "log:deny-log" overrides both.
constexpr std::array<Ops, 1> log_ops{"log"};
constexpr std::array<Ops, 2> process_ops{"exit", "restart"};
// Links and programs: registered so its operations have names, all of them denied below.
constexpr std::array<Ops, 5> opener_ops{"execute", "kill", "open", "spawn", "stdin_write"};
// Narrower than the operation list: "opener:default" stands for "open" alone, so the other four
// are named by their own allow entries. Each of the five also has a deny entry, so the outcome is
// a refusal for all.
constexpr std::array<Ops, 1> opener_default{"open"};
// The row makes all fourteen the default, but "store:default" is not selected. The five allow
// entries leave nine ungranted, such as "clear", "delete" and "keys", so page code that needs one
// of those requires a new entry.
constexpr std::array<Ops, 14> store_ops{"clear",  "delete", "entries", "get",   "get_store", "has", "keys",
                                        "length", "load",   "reload",  "reset", "save",      "set", "values"};
// Underscores here become hyphens in permission names: "download_and_install" is selected as
// "updater:allow-download-and-install". "updater:default" already spans all four, so the two allow
// entries repeat part of it, and "download" and "install" are selected through the default alone.
constexpr std::array<Ops, 4> updater_ops{"check", "download", "download_and_install", "install"};

// Each row gives the name, the operations, the default set and a flag that is true for the nine
// core plugins and false for the six others. For those six the name must match the part before the
// colon in capability entries such as "store:allow-get"; the core plugins are selected together
// through "core:default".
constexpr std::array<PluginDescription, 15> plugins{{
    {"app", app_ops, app_default, true},
    {"event", event_ops, event_ops, true},
    {"image", image_ops, image_ops, true},
    {"menu", menu_ops, menu_ops, true},
    {"path", path_ops, path_ops, true},
    {"resources", resources_ops, resources_ops, true},
    {"tray", tray_ops, tray_ops, true},
    {"webview", webview_ops, webview_default, true},
    {"window", window_ops, window_default, true},
    {"dialog", dialog_ops, dialog_ops, false},
    {"log", log_ops, log_ops, false},
    {"process", process_ops, process_ops, false},
    {"opener", opener_ops, opener_default, false},
    {"store", store_ops, store_ops, false},
    {"updater", updater_ops, updater_ops, false},
}};

// What window "main" may use: the core defaults, the open and save dialogs, the store's
// load/get/set/save/has, the process and updater plugins; every operation of links and
// programs and the log are named and then denied, and a denial wins.
constexpr std::array<Ops, 26> capability{
    "core:default",
    "dialog:allow-open",
    "dialog:allow-save",
    "store:allow-get",
    "store:allow-has",
    "store:allow-load",
    "store:allow-save",
    "store:allow-set",
    "process:default",
    "updater:default",
    "updater:allow-check",
    "updater:allow-download-and-install",
    "opener:default",
    "opener:allow-execute",
    "opener:allow-kill",
    "opener:allow-open",
    "opener:allow-spawn",
    "opener:allow-stdin-write",
    "opener:deny-execute",
    "opener:deny-kill",
    "opener:deny-open",
    "opener:deny-spawn",
    "opener:deny-stdin-write",
    "log:default",
    "log:allow-log",
    "log:deny-log",
};

}  // namespace

// The span refers to a static array, so callers may keep it for the life of the program.
std::span<const PluginDescription> plugin_table() { return plugins; }

// Also a view of static data. The strings come as written, with sets unexpanded and allow and deny
// entries mixed, so whoever builds the grants must still expand "process:default" into "exit" and
// "restart" and separate the denials.
std::span<const std::string_view> main_window_capability() { return capability; }

}  // namespace vexmar::config
