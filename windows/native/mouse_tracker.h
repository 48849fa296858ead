#pragma once

#include <gtk/gtk.h>

namespace pellora::native {

// Attaches the window's pointer tracker unless it has one already. The tracker lives and dies with
// the window and tells the page whether the pointer is over the window, focused or not.
void ensure_mouse_tracker(GtkWindow* window);

}
