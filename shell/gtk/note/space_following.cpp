#include "shell/gtk/note/space_following.h"

#include "shell/gtk/desktop/workspace_observer.h"
#include "shell/gtk/note/pointer_tracker.h"
#include "shell/gtk/note/window_manager_hints.h"

#include <gdk/gdkx.h>
#include <X11/Xlib.h>

namespace pellora::shell::gtk {

namespace {

constexpr const char* note_window_key = "pellora-note-window";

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

// Without activating it, when it is visible and floats (keep-above, as the window manager reports it).
void raise_if_floating(GtkWindow* window)
{
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk_window == nullptr || !gtk_widget_get_visible(GTK_WIDGET(window)))
        return;
    // The window manager's answer, not our request: keep-above is only a hint until it is granted.
    if ((gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ABOVE) != 0)
        restack_on_top(gdk_window);
}

// Only marked windows: the program's other windows are left where they are.
void raise_floating_note_windows()
{
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        auto* window = GTK_WINDOW(item->data);
        if (is_note_window(window))
            raise_if_floating(window);
    }
    g_list_free(windows);
}

bool refuse(const char* reason)
{
    g_warning("Pellora could not configure workspace behavior: %s", reason);
    return false;
}

}

}

using namespace pellora::shell::gtk;

extern "C" bool pellora_enable_space_following(GtkWindow* window)
{
    if (window == nullptr)
        return false;
    if (!GTK_IS_WINDOW(window))
        return refuse("the object is not a GTK window");
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (!GDK_IS_X11_DISPLAY(display))
        return refuse("the window is not on an X11 display");

    request_note_window_hints(window, true);
    start_pointer_tracker(window);
    g_object_set_data(G_OBJECT(window), note_window_key, GINT_TO_POINTER(1));
    observe_workspace_switches(display, raise_floating_note_windows);
    raise_if_floating(window);
    return true;
}
