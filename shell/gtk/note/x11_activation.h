#pragma once

// Bringing a window to the keyboard on X11. X11's headers define names (Status, Bool) that clash with
// ours, so the X11 calls live behind this header.

#include <gtk/gtk.h>

namespace pellora::shell::gtk {

// Marks the realized window as wanted by the user now and gives that time (the X server's).
guint32 stamp_user_time_now(GtkWidget* window);

// Asks the window manager to activate the mapped window as a direct user action. Programs showing a
// window they were asked for by the user (a shortcut, a tray item) say so: openbox, for one, never
// focuses a window that skips the taskbar on an application's request alone.
void request_activation(GtkWidget* window, guint32 time);

}
