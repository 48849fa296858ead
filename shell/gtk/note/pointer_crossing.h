#pragma once

// Whether the pointer is over a window of ours after a crossing event of its own: the one reading
// by which the note window lets its page rest once the pointer has gone and tells the page where the
// pointer is.

#include <gtk/gtk.h>

#include <optional>

namespace pellora::shell::gtk {

[[nodiscard]] inline bool point_in_window(GdkWindow* window, double x, double y)
{
    return x >= 0 && y >= 0 && x < gdk_window_get_width(window) && y < gdk_window_get_height(window);
}

// Empty when the crossing is not the pointer coming or going: another window's crossing, or a move
// into or out of one of the window's children (the view, the picture, an edge).
[[nodiscard]] inline std::optional<bool> pointer_inside_after(GtkWidget* window, const GdkEventCrossing& event)
{
    if (event.window != gtk_widget_get_window(window) || event.detail == GDK_NOTIFY_INFERIOR)
        return std::nullopt;
    // A grab taken or released (a window-manager move, a popup) crosses without the pointer moving:
    // its position decides, so a drag by the toolbar does not count as leaving.
    return event.type == GDK_ENTER_NOTIFY
        || (event.mode != GDK_CROSSING_NORMAL && point_in_window(event.window, event.x, event.y));
}

}
