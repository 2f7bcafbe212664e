/*
 * Builds the window and its web view, connects their signals and then loads the start page. A
 * navigation passes through on_decide_policy, which lets only application URLs through. When the
 * page closes itself, the view's "close" signal destroys the window, and the window's "destroy"
 * signal clears the shared pointer and ends the GTK loop.
 */
#include "shell/main_window.h"

#include <string>

#include "shell/asset_scheme.h"
#include "shell/shell_errors.h"

namespace vexmar::shell {

namespace {

GtkWindow* the_window = nullptr;

// Only the application's own pages may load in the view; links elsewhere and dropped files
// are ignored, and no second window opens.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  // FALSE leaves the decision to WebKit's default handling; TRUE below means it has been made
  // here.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (is_app_url(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_view_close(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

void on_destroy(GtkWidget*, gpointer) {
  the_window = nullptr;
  gtk_main_quit();
}

}  // namespace

GtkWindow* main_window() { return the_window; }

Result<MainWindowParts> create_main_window(const config::WindowSettings& settings,
                                           const config::WindowIcon& icon, WebKitWebContext* context,
                                           WebKitUserContentManager* content, bool controlled_by_automation) {
  GtkWidget* window_widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window_widget) return fail(window_not_created_text());
  GtkWindow* window = GTK_WINDOW(window_widget);
  gtk_window_set_title(window, settings.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(settings.width), static_cast<int>(settings.height));
  gtk_window_set_resizable(window, settings.resizable);
  gtk_window_set_decorated(window, settings.decorations);
  gtk_window_set_deletable(window, settings.closable);
  // One limit may be set alone: a minimum width of 400 without a height gives 400 by 0, so the
  // height stays free.
  if (settings.min_width || settings.min_height) {
    GdkGeometry geometry{};
    geometry.min_width = static_cast<int>(settings.min_width.value_or(0));
    geometry.min_height = static_cast<int>(settings.min_height.value_or(0));
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (settings.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);

  // The pixbuf does not copy the pixels, so icon.rgba must outlive it. Rows are tightly packed at
  // four bytes a pixel: 32 pixels make a 128-byte row.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                               icon.height, icon.width * 4, nullptr, nullptr);
  gtk_window_set_icon(window, pixbuf);
  // Drops only this function's reference; the window keeps its own.
  g_object_unref(pixbuf);

  if (settings.transparent) {
    // Without an RGBA visual the transparent page would show black.
    GdkScreen* screen = gtk_widget_get_screen(window_widget);
    // The visual has to be set before the window is realized, so this comes ahead of showing it.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window_widget, visual);
    gtk_widget_set_app_paintable(window_widget, TRUE);
  }

  // These properties can be set only at construction, hence g_object_new.
  GtkWidget* view_widget =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                              "is-controlled-by-automation", controlled_by_automation, nullptr));
  if (!view_widget) {
    // "destroy" is not connected yet, so this cleanup does not call gtk_main_quit.
    gtk_widget_destroy(window_widget);
    return fail(web_view_not_created_text());
  }
  WebKitWebView* view = WEBKIT_WEB_VIEW(view_widget);
  if (settings.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  WebKitSettings* web_settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(web_settings, !settings.javascript_disabled);
  webkit_settings_set_enable_developer_extras(web_settings, settings.devtools.value_or(false));
  webkit_settings_set_javascript_can_open_windows_automatically(web_settings, FALSE);

  // Connected before the load below, so the start page's own navigation is checked too.
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), window);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), nullptr);

  gtk_container_add(GTK_CONTAINER(window), view_widget);
  webkit_web_view_load_uri(view, (std::string(app_origin) + "/" + settings.url).c_str());
  if (settings.visible) gtk_widget_show_all(window_widget);
  if (settings.focus) gtk_window_present(window);
  gtk_widget_grab_focus(view_widget);
  // Set last, so main_window() stays null when creation fails.
  the_window = window;
  return MainWindowParts{window, view};
}

}  // namespace vexmar::shell
