#pragma once

#include <gtk/gtk.h>

namespace pellora::native {

// Only marked windows are raised after a workspace switch; other windows of the program are left alone.
void mark_note_window(GtkWindow* window);

// Raises the window without activating it when it is visible and floats (keep-above, as the window
// manager reports it).
void raise_if_floating(GtkWindow* window);

// Watches the root window for workspace switches, once per process: 200 ms after each, the visible
// floating note windows are raised again.
void ensure_workspace_observer(GdkDisplay* display);

}
