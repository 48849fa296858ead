#pragma once

// What every note window asks of the window manager besides its level: no taskbar or pager entry
// (the tray and the shortcut are the ways in), and a place on every workspace or on its own. The
// one place that asks it, for the note window and for the native helpers alike.

#include <gtk/gtk.h>

namespace pellora::shell::gtk {

// Requests: the window manager decides, and forgets them when the window is withdrawn, so they are
// asked again when it comes back; asking again what stands changes nothing.
inline void request_note_window_hints(GtkWindow* window, bool on_every_workspace)
{
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
    if (on_every_workspace)
        gtk_window_stick(window);
    else
        gtk_window_unstick(window);
}

}
