#include "shell/drag_drop.h"

#include <string>
#include <vector>

namespace vexmar::shell {

namespace {

// One drag from another program, from its first motion until its drop or leave.
struct DragState {
  EventHub* hub = nullptr;
  GdkDragContext* context = nullptr;  // the drag being followed, or null
  bool entered = false;               // "enter" was sent
  bool dropping = false;              // the drop asked for the data
  std::vector<std::string> paths;
  int x = 0, y = 0;
  guint leave_source = 0;  // a deferred "leave"
};

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_uri_list(GdkDragContext* context) {
  for (GList* item = gdk_drag_context_list_targets(context); item; item = item->next) {
    if (GDK_POINTER_TO_ATOM(item->data) == uri_list_atom()) return true;
  }
  return false;
}

// Only drags that come from outside this program and carry file addresses are ours.
bool is_external_file_drag(GdkDragContext* context) {
  return gtk_drag_get_source_widget(context) == nullptr && offers_uri_list(context);
}

nlohmann::json position(const DragState& state) { return {{"x", state.x}, {"y", state.y}}; }

void emit(const DragState& state, const nlohmann::json& event) { state.hub->emit(drag_drop_event, event); }

// Drops a deferred "leave" that has not been sent yet.
void cancel_deferred_leave(DragState& state) {
  if (state.leave_source) g_source_remove(state.leave_source);
  state.leave_source = 0;
}

void reset(DragState& state) {
  cancel_deferred_leave(state);
  state.context = nullptr;
  state.entered = false;
  state.dropping = false;
  state.paths.clear();
}

std::vector<std::string> paths_of(GtkSelectionData* data) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** uri = uris; uri && *uri; ++uri) {
    gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
    if (path) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  return paths;
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* state = static_cast<DragState*>(data);
  if (!is_external_file_drag(context)) return FALSE;
  cancel_deferred_leave(*state);
  state->x = x;
  state->y = y;
  if (state->context != context) {
    reset(*state);
    state->context = context;
    // The paths arrive in drag-data-received, which then sends "enter".
    gtk_drag_get_data(widget, context, uri_list_atom(), time);
  } else if (state->entered) {
    emit(*state, {{"type", "over"}, {"position", position(*state)}});
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean send_deferred_leave(gpointer data) {
  auto* state = static_cast<DragState*>(data);
  state->leave_source = 0;
  if (state->entered) emit(*state, {{"type", "leave"}});
  reset(*state);
  return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
  auto* state = static_cast<DragState*>(data);
  if (state->context != context) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK sends a leave right before every drop; only a leave not followed by a drop counts.
  if (!state->dropping && !state->leave_source)
    state->leave_source = g_timeout_add(100, send_deferred_leave, state);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* state = static_cast<DragState*>(data);
  if (!is_external_file_drag(context)) return FALSE;
  cancel_deferred_leave(*state);
  state->context = context;
  state->dropping = true;
  state->x = x;
  state->y = y;
  gtk_drag_get_data(widget, context, uri_list_atom(), time);
  return TRUE;
}

void on_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
                      guint, guint time, gpointer data) {
  auto* state = static_cast<DragState*>(data);
  if (state->context != context) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> paths = paths_of(selection);
  if (state->dropping) {
    emit(*state, {{"type", "drop"}, {"paths", paths}, {"position", position(*state)}});
    gtk_drag_finish(context, TRUE, FALSE, time);
    reset(*state);
    return;
  }
  if (!state->entered) {
    state->entered = true;
    state->paths = std::move(paths);
    emit(*state, {{"type", "enter"}, {"paths", state->paths}, {"position", position(*state)}});
  }
}

}  // namespace

void attach_drag_drop(WebKitWebView* view, EventHub& hub) {
  auto* state = new DragState{};
  state->hub = &hub;
  GtkWidget* widget = GTK_WIDGET(view);
  // Connected before WebKit's own class handlers run, so a file drag never reaches them.
  g_signal_connect(widget, "drag-motion", G_CALLBACK(on_motion), state);
  g_signal_connect(widget, "drag-leave", G_CALLBACK(on_leave), state);
  g_signal_connect(widget, "drag-drop", G_CALLBACK(on_drop), state);
  g_signal_connect(widget, "drag-data-received", G_CALLBACK(on_data_received), state);
  g_object_set_data_full(G_OBJECT(widget), "vexmar-drag-state", state, [](gpointer data) {
    auto* drag = static_cast<DragState*>(data);
    cancel_deferred_leave(*drag);
    delete drag;
  });
}

}  // namespace vexmar::shell
