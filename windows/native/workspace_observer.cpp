#include "windows/native/workspace_observer.h"

#include <gdk/gdkx.h>
#include <X11/Xlib.h>

namespace pellora::native {

namespace {

constexpr const char* note_window_key = "pellora-note-window";
constexpr guint raise_delay_ms = 200;

Atom current_desktop_atom = None;

bool is_note_window(GtkWindow* window)
{
    return g_object_get_data(G_OBJECT(window), note_window_key) != nullptr;
}

gboolean raise_floating_note_windows(gpointer)
{
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        auto* window = GTK_WINDOW(item->data);
        if (is_note_window(window))
            raise_if_floating(window);
    }
    g_list_free(windows);
    return G_SOURCE_REMOVE;
}

GdkFilterReturn on_root_event(GdkXEvent* native_event, GdkEvent*, gpointer)
{
    const auto* event = static_cast<XEvent*>(native_event);
    // Some window managers restack the new workspace after announcing it; waiting a little lets our
    // raise come last.
    if (event->type == PropertyNotify && event->xproperty.atom == current_desktop_atom)
        g_timeout_add(raise_delay_ms, raise_floating_note_windows, nullptr);
    return GDK_FILTER_CONTINUE;
}

void install_workspace_observer(GdkDisplay* display)
{
    current_desktop_atom = gdk_x11_get_xatom_by_name_for_display(display, "_NET_CURRENT_DESKTOP");
    GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
    gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
    gdk_window_add_filter(root, on_root_event, nullptr);
}

}

void mark_note_window(GtkWindow* window)
{
    g_object_set_data(G_OBJECT(window), note_window_key, GINT_TO_POINTER(1));
}

void raise_if_floating(GtkWindow* window)
{
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk_window == nullptr || !gtk_widget_get_visible(GTK_WIDGET(window)))
        return;
    // The window manager's answer, not our request: keep-above is only a hint until it is granted.
    if ((gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ABOVE) != 0)
        gdk_window_raise(gdk_window);
}

void ensure_workspace_observer(GdkDisplay* display)
{
    static const bool installed = (install_workspace_observer(display), true);
    (void)installed;
}

}
