/*
 * Lays a drawn card with a short message over the window for as long as the object lives: the
 * constructor adds a drawing area to the overlay and the destructor removes it. GTK runs the draw
 * handler at each repaint, and it works everything out from the area's current size, so nothing is
 * kept between frames. The overlay is only borrowed and must still exist at destruction.
 */
#include "shell/gtk/note/page_notice.h"

#include "shell/gtk/glib/gobject.h"

#include <algorithm>
#include <numbers>

namespace pellora::shell::gtk {

namespace {

// Pango markup: a literal & or < in the text must be escaped, or parsing fails.
constexpr const char* notice_markup = "<b>便签页面无法加载</b>\n<small>稍后再点一下便签重试</small>";
constexpr double radius = 12;
constexpr double padding = 16;

void rounded_rectangle(cairo_t* cairo, double width, double height)
{
    // Cairo's y axis points down, so angles grow clockwise and -quarter is the top; cairo_arc
    // itself draws the straight sides between corners.
    constexpr double quarter = std::numbers::pi / 2;
    cairo_new_sub_path(cairo);
    cairo_arc(cairo, width - radius, radius, radius, -quarter, 0);
    cairo_arc(cairo, width - radius, height - radius, radius, 0, quarter);
    cairo_arc(cairo, radius, height - radius, radius, quarter, 2 * quarter);
    cairo_arc(cairo, radius, radius, radius, 2 * quarter, 3 * quarter);
    cairo_close_path(cairo);
}

}

PageNotice::PageNotice(GtkOverlay* overlay) : m_overlay(overlay), m_area(gtk_drawing_area_new())
{
    g_signal_connect(m_area, "draw", G_CALLBACK(on_draw), this);
    gtk_overlay_add_overlay(m_overlay, m_area);
    // Below the resize edges, which stay in reach.
    gtk_overlay_reorder_overlay(m_overlay, m_area, 0);
    // Clicks go through to what lies beneath, so the notice doesn't swallow the retry click it
    // asks for.
    gtk_overlay_set_overlay_pass_through(m_overlay, m_area, TRUE);
    gtk_widget_show(m_area);
}

PageNotice::~PageNotice()
{
    // The overlay holds the area's reference, so removal also ends the handler.
    gtk_container_remove(GTK_CONTAINER(m_overlay), m_area);
}

gboolean PageNotice::on_draw(GtkWidget* area, cairo_t* cairo, PageNotice*)
{
    const double width = gtk_widget_get_allocated_width(area);
    const double height = gtk_widget_get_allocated_height(area);
    // A plain card where the note's would be: the page that knows the note's colour is not there.
    rounded_rectangle(cairo, width, height);
    cairo_set_source_rgb(cairo, 0.97, 0.95, 0.89);
    cairo_fill_preserve(cairo);
    cairo_set_source_rgb(cairo, 0.75, 0.70, 0.58);
    cairo_set_line_width(cairo, 1);
    cairo_stroke(cairo);

    const auto owned_layout = GObjectPtr<PangoLayout>::adopt(gtk_widget_create_pango_layout(area, nullptr));
    PangoLayout* layout = owned_layout.get();
    pango_layout_set_markup(layout, notice_markup, -1);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    // A width of 20 would give -12, and Pango reads -1 as no wrapping, hence the floor of 1.
    pango_layout_set_width(layout, static_cast<int>(std::max(width - 2 * padding, 1.0) * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    int text_height = 0;
    pango_layout_get_pixel_size(layout, nullptr, &text_height);
    cairo_set_source_rgb(cairo, 0.35, 0.29, 0.17);
    // Centred, but never above the padding: with text 40 high, height 200 gives 80, while height
    // 50 gives 16, not 5.
    cairo_move_to(cairo, padding, std::max((height - text_height) / 2, padding));
    pango_cairo_show_layout(cairo, layout);
    return TRUE;
}

}
