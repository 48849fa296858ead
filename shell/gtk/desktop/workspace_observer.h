#pragma once

#include <gtk/gtk.h>

namespace pellora::shell::gtk {

// Watches the root window for workspace switches (_NET_CURRENT_DESKTOP changes), once per process:
// `after_switch` runs 200 ms after each. Later calls change nothing.
void observe_workspace_switches(GdkDisplay* display, void (*after_switch)());

}
