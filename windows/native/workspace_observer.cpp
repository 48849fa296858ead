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

// A plain raise is a request of the application, which KWin and Mutter refuse while another
// program's window is active; a restack asked for as a pager asks is granted, as the note's level
// was chosen by the user.
void restack_on_top(GdkWindow* window)
{
    GdkScreen* screen = gdk_window_get_screen(window);
    if (!gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_RESTACK_WINDOW"))) {
        gdk_window_raise(window);
        return;
    }
    constexpr long from_pager = 2;
    Display* display = GDK_WINDOW_XDISPLAY(window);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = GDK_WINDOW_XID(window);
    event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(window),
                                                                        "_NET_RESTACK_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = from_pager;
    event.xclient.data.l[1] = None;
    event.xclient.data.l[2] = Above;
    XSendEvent(display, GDK_WINDOW_XID(gdk_screen_get_root_window(screen)), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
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
        restack_on_top(gdk_window);
}

void ensure_workspace_observer(GdkDisplay* display)
{
    static const bool installed = (install_workspace_observer(display), true);
    (void)installed;
}

}
