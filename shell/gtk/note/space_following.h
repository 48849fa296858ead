#pragma once

// The one entry point of the native window helpers, called by the note window itself when it is
// made visible on every workspace and whenever it is shown so.

#include <gtk/gtk.h>

extern "C" {

// Makes a note window follow the user onto every workspace and report the pointer to its page:
// sticky, absent from taskbar and pager, marked as a note window, its pointer tracker started, and
// raised again after a workspace switch while it floats. Safe to call any number of times on one
// window. False for a null window, and for one that cannot be configured (logged through g_warning).
bool pellora_enable_space_following(GtkWindow* window);
}
