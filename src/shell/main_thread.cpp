/*
 * Wraps the task in a one-shot GLib source, whose destroy callback frees it.
 */
#include "shell/main_thread.h"

#include <glib.h>

namespace vexmar::shell {

void post_to_main_thread(std::function<void()> task) {
  auto* heap_task = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Removing the source keeps the task from running again.
        return G_SOURCE_REMOVE;
      },
      heap_task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace vexmar::shell
