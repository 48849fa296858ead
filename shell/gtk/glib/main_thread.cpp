#include "shell/gtk/glib/main_thread.h"

#include <glib.h>

#include <utility>

namespace pellora::shell::gtk {

namespace {

// Always an idle source on the default context: g_main_context_invoke would run the task on the
// calling thread whenever that thread can acquire the context, e.g. before the loop has started.
void queue(gint priority, std::function<void()> task)
{
    g_idle_add_full(
        priority,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}

void MainThread::defer(std::function<void()> task)
{
    queue(G_PRIORITY_DEFAULT, std::move(task));
}

void MainThread::when_idle(std::function<void()> task)
{
    queue(G_PRIORITY_DEFAULT_IDLE, std::move(task));
}

}
