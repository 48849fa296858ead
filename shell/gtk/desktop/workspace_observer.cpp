/*
 * Runs a callback shortly after each workspace switch, which it learns from a property change on
 * the X root window. The event filter starts a timer, and the timer makes the call.
 */
#include "shell/gtk/desktop/workspace_observer.h"

#include <gdk/gdkx.h>
#include <X11/Xlib.h>

namespace pellora::shell::gtk {

namespace {

constexpr guint after_switch_delay_ms = 200;

struct Observer {
    Atom current_desktop = None;
    void (*after_switch)() = nullptr;
};

// Global because the filter and the timer get no user data.
Observer observer;

gboolean run_after_switch(gpointer)
{
    observer.after_switch();
    // Each switch starts its own timer, which fires once.
    return G_SOURCE_REMOVE;
}

GdkFilterReturn on_root_event(GdkXEvent* native_event, GdkEvent*, gpointer)
{
    const auto* event = static_cast<XEvent*>(native_event);
    // Some window managers restack the new workspace after announcing it; waiting a little lets
    // what follows the switch come last.
    if (event->type == PropertyNotify && event->xproperty.atom == observer.current_desktop)
        g_timeout_add(after_switch_delay_ms, run_after_switch, nullptr);
    return GDK_FILTER_CONTINUE;
}

void install(GdkDisplay* display, void (*after_switch)())
{
    // Filled in before the filter is added, so no event meets an empty callback.
    observer = {gdk_x11_get_xatom_by_name_for_display(display, "_NET_CURRENT_DESKTOP"), after_switch};
    GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
    // Setting events replaces the mask, so the old one is kept in it.
    gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
    gdk_window_add_filter(root, on_root_event, nullptr);
}

}

void observe_workspace_switches(GdkDisplay* display, void (*after_switch)())
{
    static const bool installed = (install(display, after_switch), true);
    (void)installed;
}

}
