#include "shell/gtk/glib/main_thread.h"

#include <glib.h>

namespace pellora::shell::gtk {

// Always an idle source on the default context: g_main_context_invoke would run the task on the
// calling thread whenever that thread can acquire the context, e.g. before the loop has started.
void MainThread::defer(std::function<void()> task)
{
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}
