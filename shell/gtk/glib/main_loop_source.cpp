/*
 * Schedules one call at a time on GLib's default main context. The public schedulers differ only
 * in the source they create; attach() does the rest. A nonzero m_id means a call is waiting, and
 * both cancel() and the callback reset it.
 */
#include "shell/gtk/glib/main_loop_source.h"

#include <utility>

namespace pellora::shell::gtk {

// Owned by the source: it outlives the owner's cancel() while its call runs.
struct MainLoopSource::Pending {
    MainLoopSource* owner;
    std::function<void()> call;
};

void MainLoopSource::after(std::chrono::milliseconds delay, std::function<void()> call)
{
    attach(g_timeout_source_new(static_cast<guint>(delay.count())), std::move(call));
}

void MainLoopSource::after_about(std::chrono::seconds delay, std::function<void()> call)
{
    attach(g_timeout_source_new_seconds(static_cast<guint>(delay.count())), std::move(call));
}

void MainLoopSource::when_idle(std::function<void()> call)
{
    attach(g_idle_source_new(), std::move(call));
}

void MainLoopSource::cancel()
{
    if (m_id)
        g_source_remove(std::exchange(m_id, 0));
}

void MainLoopSource::attach(GSource* source, std::function<void()> call)
{
    // Must come before the new id is stored: overwriting m_id would leave the earlier call
    // scheduled and out of cancel()'s reach.
    cancel();
    g_source_set_callback(
        source,
        [](gpointer data) {
            auto* pending = static_cast<Pending*>(data);
            // Done before the call, which may schedule again or destroy the owner.
            pending->owner->m_id = 0;
            pending->call();
            return G_SOURCE_REMOVE;
        },
        new Pending{this, std::move(call)}, [](gpointer data) { delete static_cast<Pending*>(data); });
    m_id = g_source_attach(source, nullptr);
    // The context has held its own reference since g_source_attach(), so the source lives on until
    // it has run or is removed.
    g_source_unref(source);
}

}
