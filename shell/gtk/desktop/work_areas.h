#pragma once

// The monitors' work areas, and a watch that tells when they change: a monitor added, removed or
// resized, the screen resized, or the window manager's work area changed (a panel appears).

#include "shell/gtk/glib/gobject.h"
#include "shell/gtk/glib/main_loop_source.h"
#include "shell/shell.h"

#include <gdk/gdk.h>

#include <functional>
#include <vector>

namespace pellora::shell::gtk {

// In logical pixels, one per monitor, in the display's order.
[[nodiscard]] std::vector<Rectangle> read_work_areas(GdkDisplay* display);

// Main thread only. The handler runs once on an idle pass after one or several changes.
class WorkAreaWatch {
public:
    WorkAreaWatch(GdkDisplay* display, std::function<void()> on_change);
    ~WorkAreaWatch();
    WorkAreaWatch(const WorkAreaWatch&) = delete;
    WorkAreaWatch& operator=(const WorkAreaWatch&) = delete;

private:
    void schedule();
    static void on_screen_change(GObject*, WorkAreaWatch* self);
    static void on_monitor_change(GdkDisplay*, GdkMonitor*, WorkAreaWatch* self);
    static GdkFilterReturn on_root_event(GdkXEvent* event, GdkEvent*, gpointer self);

    GdkWindow* m_root;
    std::function<void()> m_on_change;
    std::vector<SignalConnection> m_connections;
    MainLoopSource m_pending;
};

}
