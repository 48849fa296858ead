/*
 * Reads the work area of each monitor from GDK and watches for changes to them. GDK signals and a
 * raw X event filter on the root window both end in schedule(), which folds them into one idle
 * call of the handler. The handler gets no data and has to read the areas again.
 */
#include "shell/gtk/desktop/work_areas.h"

#include <gdk/gdkx.h>
#include <X11/Xlib.h>

namespace pellora::shell::gtk {

std::vector<Rectangle> read_work_areas(GdkDisplay* display)
{
    std::vector<Rectangle> areas;
    const int count = gdk_display_get_n_monitors(display);
    for (int index = 0; index < count; ++index) {
        GdkRectangle area;
        gdk_monitor_get_workarea(gdk_display_get_monitor(display, index), &area);
        areas.push_back({area.x, area.y, area.width, area.height});
    }
    return areas;
}

WorkAreaWatch::WorkAreaWatch(GdkDisplay* display, std::function<void()> on_change)
    : m_root(gdk_screen_get_root_window(gdk_display_get_default_screen(display)))
    , m_on_change(std::move(on_change))
{
    GdkScreen* screen = gdk_display_get_default_screen(display);
    m_connections.emplace_back(screen, "size-changed", G_CALLBACK(on_screen_change), this);
    m_connections.emplace_back(screen, "monitors-changed", G_CALLBACK(on_screen_change), this);
    m_connections.emplace_back(display, "monitor-added", G_CALLBACK(on_monitor_change), this);
    m_connections.emplace_back(display, "monitor-removed", G_CALLBACK(on_monitor_change), this);
    // The window manager publishes the work area on the root window.
    gdk_window_set_events(m_root, GdkEventMask(gdk_window_get_events(m_root) | GDK_PROPERTY_CHANGE_MASK));
    // The filter holds a bare `this`, so the destructor must remove it; the signal connections end
    // by themselves with their vector.
    gdk_window_add_filter(m_root, on_root_event, this);
}

WorkAreaWatch::~WorkAreaWatch()
{
    gdk_window_remove_filter(m_root, on_root_event, this);
}

void WorkAreaWatch::schedule()
{
    // One monitor plugged in can raise several signals in a row; the first schedules the call, the
    // others find it pending.
    if (!m_pending.scheduled())
        m_pending.when_idle([this] { m_on_change(); });
}

void WorkAreaWatch::on_screen_change(GObject*, WorkAreaWatch* self)
{
    self->schedule();
}

void WorkAreaWatch::on_monitor_change(GdkDisplay*, GdkMonitor*, WorkAreaWatch* self)
{
    self->schedule();
}

GdkFilterReturn WorkAreaWatch::on_root_event(GdkXEvent* xevent, GdkEvent*, gpointer self)
{
    auto* event = static_cast<XEvent*>(xevent);
    auto* watch = static_cast<WorkAreaWatch*>(self);
    // Many properties change on the root window; only this one concerns work areas.
    if (event->type == PropertyNotify
        && event->xproperty.atom == gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(watch->m_root),
                                                                          "_NET_WORKAREA"))
        watch->schedule();
    // The event is only looked at, so GDK and other filters still get it.
    return GDK_FILTER_CONTINUE;
}

}
