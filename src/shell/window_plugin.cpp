/*
 * Answers the page's questions about the main window, its monitors and the pointer from live GTK
 * and GDK state; internal_toggle_maximize is the one operation here that changes the window.
 * WindowPlugin::call picks a Getter from the table in operations(), runs it on main_window() and
 * turns its Result into a resolve or reject. Geometry and monitor_json supply the scale factors
 * that turn GDK's logical values into physical ones, while monitor_from_point takes physical
 * coordinates. GTK must be used from the thread of its main loop, and nothing here switches
 * threads, so call has to arrive on that one.
 */
#include "shell/window_plugin.h"

#include <gtk/gtk.h>

#include <cmath>
#include <functional>
#include <map>

#include "shell/main_window.h"
#include "shell/plugin_args.h"
#include "shell/shell_errors.h"

namespace vexmar::shell {

namespace {

using nlohmann::json;

json position_json(double x, double y) { return {{"x", std::lround(x)}, {"y", std::lround(y)}}; }
json size_json(double width, double height) {
  return {{"width", std::lround(width)}, {"height", std::lround(height)}};
}

// GDK works in logical pixels; the page is told physical ones.
struct Geometry {
  GtkWindow* window;

  // GTK's scale factor is a whole number: a window 800 wide at scale 2 is reported as 1600.
  int scale() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }
  // Null until the widget is realized. The helpers below then fall back to no state bits and an
  // all-zero rectangle, so their callers need no check of their own.
  GdkWindow* surface() const { return gtk_widget_get_window(GTK_WIDGET(window)); }
  GdkWindowState state() const {
    GdkWindow* gdk_window = surface();
    return gdk_window ? gdk_window_get_state(gdk_window) : GdkWindowState{};
  }
  GdkRectangle frame() const {
    GdkRectangle rect{0, 0, 0, 0};
    if (GdkWindow* gdk_window = surface()) gdk_window_get_frame_extents(gdk_window, &rect);
    return rect;
  }
};

// Null passes through as JSON null, so getters can hand over a monitor that GDK did not find. Each
// monitor uses its own scale factor, which may differ from the window's.
json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area, work;
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  return {
      {"name", model ? json(model) : json(nullptr)},
      {"position", position_json(area.x * scale, area.y * scale)},
      {"size", size_json(area.width * scale, area.height * scale)},
      {"workArea",
       {{"position", position_json(work.x * scale, work.y * scale)},
        {"size", size_json(work.width * scale, work.height * scale)}}},
      {"scaleFactor", static_cast<double>(scale)},
  };
}

GdkDisplay* display_of(GtkWindow* window) { return gtk_widget_get_display(GTK_WIDGET(window)); }

// The monitor whose area holds the physical point, or none.
GdkMonitor* monitor_at(GdkDisplay* display, double x, double y) {
  for (int monitor_idx = 0; monitor_idx < gdk_display_get_n_monitors(display); ++monitor_idx) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, monitor_idx);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    // The right and bottom edges are outside, so at equal scales a shared border belongs to one
    // monitor. For area.x 1920, width 1920 and scale 1, x from 1920 to just under 3840 matches. If
    // areas overlap, the first monitor in GDK's order wins.
    if (x >= area.x * scale && x < (area.x + area.width) * scale && y >= area.y * scale &&
        y < (area.y + area.height) * scale) {
      return monitor;
    }
  }
  return nullptr;
}

using Getter = std::function<Result<json>(GtkWindow*, const ArgReader&)>;

Result<double> number_arg(const ArgReader& read, const char* name) {
  // Arguments that are not an object count as lacking the name. Integers and fractions both pass,
  // while true or "5" is refused with the argument's name passed on to the error text.
  auto it = read.args.is_object() ? read.args.find(name) : read.args.end();
  if (it == read.args.end() || !it->is_number()) {
    return fail(argument_not_number_text(read.plugin, read.operation, name));
  }
  return it->get<double>();
}

const std::map<std::string, Getter, std::less<>>& operations() {
  // Wraps a yes/no test as a Getter. The cast turns gboolean, which is an int, into a bool, so the
  // page gets true instead of 1.
  auto flag = [](auto test) -> Getter {
    return [test](GtkWindow* window, const ArgReader&) -> Result<json> {
      return json(static_cast<bool>(test(window)));
    };
  };
  // bit is captured by value, because the wrapped test lives on in the static table after this
  // call's locals are gone.
  auto state_flag = [flag](GdkWindowState bit) {
    return flag([bit](GtkWindow* window) { return (Geometry{window}.state() & bit) != 0; });
  };
  // Built on the first call and shared by later ones. A new operation takes only a new entry here,
  // as WindowPlugin::call knows no individual names.
  static const std::map<std::string, Getter, std::less<>> table = {
      {"get_all_windows", [](GtkWindow*, const ArgReader&) -> Result<json> { return json::array({"main"}); }},
      {"scale_factor",
       [](GtkWindow* window, const ArgReader&) -> Result<json> {
         return json(static_cast<double>(Geometry{window}.scale()));
       }},
      {"inner_position",
       [](GtkWindow* window, const ArgReader&) -> Result<json> {
         Geometry geometry{window};
         int x = 0, y = 0;
         if (GdkWindow* gdk_window = geometry.surface()) gdk_window_get_origin(gdk_window, &x, &y);
         return position_json(x * geometry.scale(), y * geometry.scale());
       }},
      {"outer_position",
       [](GtkWindow* window, const ArgReader&) -> Result<json> {
         Geometry geometry{window};
         GdkRectangle frame = geometry.frame();
         return position_json(frame.x * geometry.scale(), frame.y * geometry.scale());
       }},
      {"inner_size",
       [](GtkWindow* window, const ArgReader&) -> Result<json> {
         Geometry geometry{window};
         int width = 0, height = 0;
         // Asked of the GtkWindow, not the GdkWindow, so a size is available even before the
         // window is realized; outer_size gives zeros then.
         gtk_window_get_size(window, &width, &height);
         return size_json(width * geometry.scale(), height * geometry.scale());
       }},
      {"outer_size",
       [](GtkWindow* window, const ArgReader&) -> Result<json> {
         Geometry geometry{window};
         GdkRectangle frame = geometry.frame();
         return size_json(frame.width * geometry.scale(), frame.height * geometry.scale());
       }},
      {"is_fullscreen", state_flag(GDK_WINDOW_STATE_FULLSCREEN)},
      {"is_minimized", state_flag(GDK_WINDOW_STATE_ICONIFIED)},
      {"is_always_on_top", state_flag(GDK_WINDOW_STATE_ABOVE)},
      {"is_maximized", flag(gtk_window_is_maximized)},
      {"is_focused", flag(gtk_window_is_active)},
      {"is_decorated", flag(gtk_window_get_decorated)},
      {"is_resizable", flag(gtk_window_get_resizable)},
      // GTK offers to maximize exactly the windows that can be resized.
      {"is_maximizable", flag(gtk_window_get_resizable)},
      // A normal top-level window can always be minimized; dialogs and utility windows not.
      {"is_minimizable", flag([](GtkWindow* window) {
         return gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_NORMAL;
       })},
      {"is_closable", flag(gtk_window_get_deletable)},
      {"is_visible", flag([](GtkWindow* window) { return gtk_widget_is_visible(GTK_WIDGET(window)); })},
      {"is_enabled", flag([](GtkWindow* window) { return gtk_widget_is_sensitive(GTK_WIDGET(window)); })},
      {"title",
       [](GtkWindow* window, const ArgReader&) -> Result<json> {
         const char* title = gtk_window_get_title(window);
         return json(title ? title : "");
       }},
      {"theme",
       [](GtkWindow* window, const ArgReader&) -> Result<json> {
         GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window));
         gboolean prefer_dark = FALSE;
         gchar* theme_name = nullptr;
         // The list of names ends with nullptr. The theme name comes back as a newly allocated
         // copy, so it must be freed, and only after window_theme has read it through its
         // string_view.
         g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                      &theme_name, nullptr);
         std::string theme = window_theme(prefer_dark, theme_name ? theme_name : "");
         g_free(theme_name);
         return json(theme);
       }},
      {"current_monitor",
       [](GtkWindow* window, const ArgReader&) -> Result<json> {
         GdkWindow* gdk_window = Geometry{window}.surface();
         return monitor_json(gdk_window ? gdk_display_get_monitor_at_window(display_of(window), gdk_window)
                                        : nullptr);
       }},
      {"primary_monitor",
       [](GtkWindow* window, const ArgReader&) -> Result<json> {
         return monitor_json(gdk_display_get_primary_monitor(display_of(window)));
       }},
      {"available_monitors",
       [](GtkWindow* window, const ArgReader&) -> Result<json> {
         GdkDisplay* display = display_of(window);
         json monitors = json::array();
         for (int monitor_idx = 0; monitor_idx < gdk_display_get_n_monitors(display); ++monitor_idx) {
           monitors.push_back(monitor_json(gdk_display_get_monitor(display, monitor_idx)));
         }
         return monitors;
       }},
      {"monitor_from_point",
       [](GtkWindow* window, const ArgReader& read) -> Result<json> {
         auto x = number_arg(read, "x");
         if (!x) return x.failure();
         auto y = number_arg(read, "y");
         if (!y) return y.failure();
         return monitor_json(monitor_at(display_of(window), *x, *y));
       }},
      {"cursor_position",
       [](GtkWindow* window, const ArgReader&) -> Result<json> {
         GdkSeat* seat = gdk_display_get_default_seat(display_of(window));
         GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
         double x = 0, y = 0;
         if (pointer) gdk_device_get_position_double(pointer, nullptr, &x, &y);
         const int scale = Geometry{window}.scale();
         // Left unrounded, unlike the window positions, since GDK can report a pointer between
         // pixels. Without a pointer device the answer is 0, 0.
         return json{{"x", x * scale}, {"y", y * scale}};
       }},
      {"internal_toggle_maximize",
       [](GtkWindow* window, const ArgReader&) -> Result<json> {
         // A window that cannot be resized is left alone, and the page still gets null rather than
         // an error.
         if (gtk_window_get_resizable(window)) {
           if (gtk_window_is_maximized(window)) {
             gtk_window_unmaximize(window);
           } else {
             gtk_window_maximize(window);
           }
         }
         return json(nullptr);
       }},
  };
  return table;
}

class WindowPlugin final : public Plugin {
 public:
  std::string name() const override { return "window"; }

  void call(const std::string& operation, const json& args, PluginReply reply) override {
    const std::string plugin = name();
    auto getter = operations().find(operation);
    if (getter == operations().end()) return reply.reject(not_available_text(plugin, operation));
    // A missing or non-text label means the main window; a different label is rejected, with that
    // label in the error text.
    std::string label = "main";
    if (auto given = args.is_object() ? args.find("label") : args.end();
        given != args.end() && given->is_string()) {
      label = given->get<std::string>();
    }
    GtkWindow* window = main_window();
    if (label != "main" || !window) return reply.reject(window_not_found_text(label));
    auto answer = getter->second(window, ArgReader{plugin, operation, args});
    if (!answer) return reply.reject(answer.error());
    reply.resolve(*answer);
  }
};

bool ends_with_dark(std::string_view name) {
  static constexpr std::string_view suffix = "-dark";
  // Keeps the subtraction below from wrapping around for names shorter than the five characters of
  // the suffix.
  if (name.size() < suffix.size()) return false;
  std::string_view tail = name.substr(name.size() - suffix.size());
  for (std::size_t char_idx = 0; char_idx < suffix.size(); ++char_idx) {
    // Only the tail is lowered, as the suffix is lowercase already, and the locale plays no part.
    // "Adwaita-DARK" has 12 characters, so its tail starts at index 7 and matches.
    if (g_ascii_tolower(tail[char_idx]) != suffix[char_idx]) return false;
  }
  return true;
}

}  // namespace

// The preference alone is enough for dark; the name matters only without it, so an empty theme
// name then gives light.
std::string window_theme(bool prefer_dark, std::string_view theme_name) {
  return prefer_dark || ends_with_dark(theme_name) ? "dark" : "light";
}

std::unique_ptr<Plugin> make_window_plugin() { return std::make_unique<WindowPlugin>(); }

}  // namespace vexmar::shell
