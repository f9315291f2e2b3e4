/*
 * Queues tasks on GLib's default main context as heap pointers, each run once and then freed by
 * free_task.
 */
#include "gtk/main_loop.h"

#include <glib.h>

#include <memory>

namespace korvo::gtk {

namespace {

using Task = std::function<void()>;

gboolean run_task(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) { const std::unique_ptr<Task> owned(static_cast<Task*>(data)); }

}  // namespace

void post_to_ui(std::function<void()> task, unsigned delay_ms) {
  auto owned = std::make_unique<Task>(std::move(task));
  if (delay_ms == 0) {
    // With a null context this runs the task at once, inside this call, when the calling thread
    // owns the default context; otherwise it is queued.
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_task, owned.release(), free_task);
    return;
  }
  g_timeout_add_full(G_PRIORITY_DEFAULT, delay_ms, run_task, owned.release(), free_task);
}

}  // namespace korvo::gtk
