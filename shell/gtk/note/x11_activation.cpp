/*
 * Marks a window with the X server's current time and asks the window manager, through a message
 * to the root window, to activate it. The time returned by the first step is meant to be passed to
 * the second.
 */
#include "shell/gtk/note/x11_activation.h"

#include <gdk/gdkx.h>

namespace pellora::shell::gtk {

namespace {
// _NET_ACTIVE_WINDOW's source indication for a request that stands for the user's own action.
constexpr long source_user_action = 2;
}

guint32 stamp_user_time_now(GtkWidget* window)
{
    GdkWindow* native = gtk_widget_get_window(window);
    // Asks the server itself and waits for its answer, so the window must already have its native
    // counterpart.
    const guint32 now = gdk_x11_get_server_time(native);
    gdk_x11_window_set_user_time(native, now);
    return now;
}

void request_activation(GtkWidget* window, guint32 time)
{
    GdkWindow* native = gtk_widget_get_window(window);
    GdkDisplay* display = gdk_window_get_display(native);
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = GDK_WINDOW_XID(native);
    event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = source_user_action;
    event.xclient.data.l[1] = static_cast<long>(time);
    XSendEvent(xdisplay, GDK_WINDOW_XID(gdk_screen_get_root_window(gdk_window_get_screen(native))), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // XSendEvent only queues the message; without the flush it could wait in Xlib's buffer.
    XFlush(xdisplay);
}

}
