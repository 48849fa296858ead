/*
 * Lays four event boxes along the sides of the overlay and turns pointer events on them into
 * resize cursors and window-manager resizes. The handlers convert the strip's coordinates to the
 * window's and let resize_edge_at() choose, so a strip can also answer with a corner. The edge
 * found indexes both the name table and the cursor cache. The signals carry a bare pointer to this
 * object, which must stay in place while the strips can emit.
 */
#include "shell/gtk/note/resize_grips.h"

namespace pellora::shell::gtk {

namespace {

struct EdgeNames {
    GdkWindowEdge window_edge;
    const char* cursor;
};

// In the order of ResizeEdge.
constexpr std::array<EdgeNames, 8> edge_names = {{
    {GDK_WINDOW_EDGE_NORTH_WEST, "nw-resize"},
    {GDK_WINDOW_EDGE_NORTH, "n-resize"},
    {GDK_WINDOW_EDGE_NORTH_EAST, "ne-resize"},
    {GDK_WINDOW_EDGE_WEST, "w-resize"},
    {GDK_WINDOW_EDGE_EAST, "e-resize"},
    {GDK_WINDOW_EDGE_SOUTH_WEST, "sw-resize"},
    {GDK_WINDOW_EDGE_SOUTH, "s-resize"},
    {GDK_WINDOW_EDGE_SOUTH_EAST, "se-resize"},
}};

const EdgeNames& names_of(ResizeEdge edge)
{
    return edge_names[static_cast<std::size_t>(edge)];
}

}

ResizeGrips::ResizeGrips(GtkWindow* window, GtkOverlay* overlay) : m_window(window)
{
    // The strips overlap at the corners; whichever is on top gives the same answer, since the edge
    // is worked out in window coordinates.
    add_strip(overlay, GTK_ALIGN_FILL, GTK_ALIGN_START);
    add_strip(overlay, GTK_ALIGN_FILL, GTK_ALIGN_END);
    add_strip(overlay, GTK_ALIGN_START, GTK_ALIGN_FILL);
    add_strip(overlay, GTK_ALIGN_END, GTK_ALIGN_FILL);
}

void ResizeGrips::add_strip(GtkOverlay* overlay, GtkAlign horizontal, GtkAlign vertical)
{
    // An event box with a window of its own: it takes the pointer from the web view below, and its
    // cursor is its own.
    GtkWidget* strip = gtk_event_box_new();
    gtk_widget_set_halign(strip, horizontal);
    gtk_widget_set_valign(strip, vertical);
    // -1 sets no minimum along the side that fills; the top strip asks for -1 by 5.
    gtk_widget_set_size_request(strip, horizontal == GTK_ALIGN_FILL ? -1 : resize_edge_depth,
                                vertical == GTK_ALIGN_FILL ? -1 : resize_edge_depth);
    gtk_widget_add_events(strip, GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK | GDK_BUTTON_PRESS_MASK);
    g_signal_connect(strip, "motion-notify-event", G_CALLBACK(on_motion), this);
    g_signal_connect(strip, "enter-notify-event", G_CALLBACK(on_enter), this);
    g_signal_connect(strip, "button-press-event", G_CALLBACK(on_press), this);
    gtk_overlay_add_overlay(overlay, strip);
    gtk_widget_show(strip);
}

std::optional<ResizeEdge> ResizeGrips::edge_under(GtkWidget* strip, double x, double y) const
{
    // Overlay children sit in windows of their own: their allocations do not say where they are.
    GtkWidget* window = GTK_WIDGET(m_window);
    int window_x = 0;
    int window_y = 0;
    // Fails when a widget is not realized or the two share no ancestor; the point then has no
    // edge.
    if (!gtk_widget_translate_coordinates(strip, window, static_cast<int>(x), static_cast<int>(y), &window_x, &window_y))
        return std::nullopt;
    // In a window 300 wide, x 2 in the right strip is 297, at least 295 and so east; with y 10,
    // under 16, it becomes north_east.
    return resize_edge_at(window_x, window_y, gtk_widget_get_allocated_width(window),
                          gtk_widget_get_allocated_height(window));
}

GdkCursor* ResizeGrips::cursor(GtkWidget* strip, ResizeEdge edge)
{
    // Made on first use and kept; a name that gives no cursor leaves the slot empty and is tried
    // again.
    auto& cursor = m_cursors[static_cast<std::size_t>(edge)];
    if (!cursor)
        cursor = GObjectPtr<GdkCursor>::adopt(gdk_cursor_new_from_name(gtk_widget_get_display(strip), names_of(edge).cursor));
    return cursor.get();
}

void ResizeGrips::show_cursor(GtkWidget* strip, double x, double y)
{
    if (auto edge = edge_under(strip, x, y))
        gdk_window_set_cursor(gtk_widget_get_window(strip), cursor(strip, *edge));
}

gboolean ResizeGrips::on_motion(GtkWidget* strip, GdkEventMotion* event, ResizeGrips* self)
{
    self->show_cursor(strip, event->x, event->y);
    return FALSE;
}

gboolean ResizeGrips::on_enter(GtkWidget* strip, GdkEventCrossing* event, ResizeGrips* self)
{
    self->show_cursor(strip, event->x, event->y);
    return FALSE;
}

gboolean ResizeGrips::on_press(GtkWidget* strip, GdkEventButton* event, ResizeGrips* self)
{
    // GDK reports a double click as a further event of another type, which must not begin a second
    // drag.
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY)
        return FALSE;
    auto edge = self->edge_under(strip, event->x, event->y);
    if (!edge)
        return FALSE;
    gtk_window_begin_resize_drag(self->m_window, names_of(*edge).window_edge, static_cast<int>(event->button),
                                 static_cast<int>(event->x_root), static_cast<int>(event->y_root), event->time);
    return TRUE;
}

}
