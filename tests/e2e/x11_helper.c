/* Test helper for the end-to-end suite, compiled by harness.py.
 *
 *   x11_helper drag X Y URI...   shows a small window at screen position X,Y that offers URI...
 *                                as text/uri-list when dragged; prints "ready" once mapped and
 *                                exits when the drag ends (a genuine XDND source for xdotool
 *                                to move and release).
 *   x11_helper close WINDOW      asks window WINDOW (decimal id) to close, as a window manager's
 *                                close button does (WM_DELETE_WINDOW).
 */
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char **drag_uris;

static void on_data_get(GtkWidget *widget, GdkDragContext *context, GtkSelectionData *data, guint info,
                        guint time, gpointer user_data) {
  (void)widget;
  (void)context;
  (void)info;
  (void)time;
  (void)user_data;
  gtk_selection_data_set_uris(data, drag_uris);
}

static void on_drag_end(GtkWidget *widget, GdkDragContext *context, gpointer user_data) {
  (void)widget;
  (void)context;
  (void)user_data;
  printf("done\n");
  fflush(stdout);
  gtk_main_quit();
}

static gboolean announce_ready(gpointer data) {
  (void)data;
  printf("ready\n");
  fflush(stdout);
  return G_SOURCE_REMOVE;
}

static void on_map(GtkWidget *widget, GdkEvent *event, gpointer data) {
  (void)widget;
  (void)event;
  (void)data;
  g_timeout_add(200, announce_ready, NULL);
}

static int run_drag(int x, int y, int count, char **uris) {
  drag_uris = calloc((size_t)count + 1, sizeof(char *));
  for (int i = 0; i < count; i++) drag_uris[i] = uris[i];

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "vexmar drag source");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 100, 80);
  gtk_window_move(GTK_WINDOW(window), x, y);
  GtkWidget *box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("drag me"));

  GtkTargetEntry target = {"text/uri-list", 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_data_get), NULL);
  g_signal_connect(box, "drag-end", G_CALLBACK(on_drag_end), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

static int run_close(Window target) {
  Display *display = XOpenDisplay(NULL);
  if (!display) return 1;
  XEvent event;
  memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, target, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}

int main(int argc, char **argv) {
  if (argc >= 3 && strcmp(argv[1], "close") == 0) return run_close((Window)strtoul(argv[2], NULL, 10));
  if (argc >= 5 && strcmp(argv[1], "drag") == 0) {
    gtk_init(&argc, &argv);
    return run_drag(atoi(argv[2]), atoi(argv[3]), argc - 4, argv + 4);
  }
  fprintf(stderr, "usage: x11_helper drag X Y URI... | x11_helper close WINDOW\n");
  return 2;
}
