#pragma once

// The resize edges of a borderless note window: four thin strips along its sides, above the web
// view, that show the resize cursor of the edge or corner under the pointer and hand a press to the
// window manager as a resize. Main thread only; the strips live as long as the window.

#include "shell/gtk/glib/gobject.h"
#include "shell/gtk/note/resize_edge.h"

#include <gtk/gtk.h>

#include <array>
#include <optional>

namespace pellora::shell::gtk {

class ResizeGrips {
public:
    // The overlay fills the window; its main child is the web view.
    ResizeGrips(GtkWindow* window, GtkOverlay* overlay);
    ResizeGrips(const ResizeGrips&) = delete;
    ResizeGrips& operator=(const ResizeGrips&) = delete;

private:
    void add_strip(GtkOverlay* overlay, GtkAlign horizontal, GtkAlign vertical);
    [[nodiscard]] std::optional<ResizeEdge> edge_under(GtkWidget* strip, double x, double y) const;
    GdkCursor* cursor(GtkWidget* strip, ResizeEdge edge);
    // The cursor of the edge or corner under the point, in the strip's coordinates.
    void show_cursor(GtkWidget* strip, double x, double y);

    static gboolean on_motion(GtkWidget* strip, GdkEventMotion* event, ResizeGrips* self);
    static gboolean on_enter(GtkWidget* strip, GdkEventCrossing* event, ResizeGrips* self);
    static gboolean on_press(GtkWidget* strip, GdkEventButton* event, ResizeGrips* self);

    GtkWindow* m_window;
    std::array<GObjectPtr<GdkCursor>, 8> m_cursors;
};

}
