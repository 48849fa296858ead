#pragma once

// The one entry point of the native window helpers. It stays free of GTK headers so that the core
// can call it without including the toolkit.

typedef struct _GtkWindow GtkWindow;

extern "C" {

// Makes a note window follow the user onto every workspace and report the pointer to its page:
// sticky, absent from taskbar and pager, marked as a note window, one pointer tracker, and raised
// again after a workspace switch while it floats. Safe to call any number of times on one window.
// False for a null window, and for one that cannot be configured (logged through g_warning).
bool pellora_enable_space_following(GtkWindow* window);
}
