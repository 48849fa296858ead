/*
 * Paints a resting note with Cairo and Pango alone, in logical pixels on an image surface enlarged
 * by the scale. The paper and its border go down first, then the text over them, both on one Cairo
 * context. Colours and measures come from the look the page build wrote, which is parsed once and
 * kept for the life of the program. Bands and rings are made by filling between two rounded
 * outlines, so path order and fill rule matter throughout.
 */
#include "shell/gtk/note/native_card.h"

#include "shell/gtk/glib/gobject.h"
#include "shell/gtk/page/page_scheme.h"

#include <pango/pangocairo.h>

#include <numbers>
#include <optional>
#include <sstream>

namespace pellora::shell::gtk {

namespace {

// Adds a closed outline to the current path without painting it, so two calls before a fill give
// the shape between them. A radius of 0 shrinks the arcs to points and leaves a plain rectangle.
void rounded(cairo_t* cairo, double x, double y, double width, double height, double radius)
{
    const double half_pi = std::numbers::pi / 2;
    // Without a fresh sub-path the first arc would be joined by a line to the end of the outline
    // before it.
    cairo_new_sub_path(cairo);
    cairo_arc(cairo, x + width - radius, y + radius, radius, -half_pi, 0);
    cairo_arc(cairo, x + width - radius, y + height - radius, radius, 0, half_pi);
    cairo_arc(cairo, x + radius, y + height - radius, radius, half_pi, 2 * half_pi);
    cairo_arc(cairo, x + radius, y + radius, radius, 2 * half_pi, 3 * half_pi);
    cairo_close_path(cairo);
}

void source(cairo_t* cairo, const Rgba& color)
{
    cairo_set_source_rgba(cairo, color.red, color.green, color.blue, color.alpha);
}

// The style sheet's families as fontconfig knows them: "system-ui" is the desktop's font, as the
// web engine takes it; names only another system has are left out.
std::string font_families(const std::string& listed, GtkWidget* widget)
{
    gchar* desktop_font = nullptr;
    g_object_get(gtk_widget_get_settings(widget), "gtk-font-name", &desktop_font, nullptr);
    std::string desktop_family;
    if (const GCharPtr owned_font(desktop_font); owned_font) {
        PangoFontDescription* description = pango_font_description_from_string(desktop_font);
        // A font name may carry no family; desktop_family then stays empty and "system-ui" drops
        // out of the list below.
        if (const char* family = pango_font_description_get_family(description))
            desktop_family = family;
        pango_font_description_free(description);
    }
    std::string families;
    std::istringstream names(listed);
    for (std::string name; std::getline(names, name, ',');) {
        const auto first = name.find_first_not_of(" '\"");
        const auto last = name.find_last_not_of(" '\"");
        // Nothing but spaces and quotes between two commas: there is no name to keep.
        if (first == std::string::npos)
            continue;
        name = name.substr(first, last - first + 1);
        if (name == "system-ui")
            name = desktop_family;
        // A leading hyphen marks a vendor keyword, not an installed font. With "Sans 11" as the
        // desktop's font, "'Some Font', system-ui, -apple-system" becomes "Some Font,Sans".
        if (name.empty() || name.front() == '-')
            continue;
        families += (families.empty() ? "" : ",") + name;
    }
    return families;
}

void draw_paper(cairo_t* cairo, const CardLook& look, const PictureKey& note, double width, double height)
{
    const auto& paper = look.paper_for(note.color);
    const double edge = look.border_width;
    // The inner curve keeps the border evenly wide round the corners: radius 12 with a border of 1
    // gives 11. A border wider than the radius gives square inner corners, not a negative radius.
    const double inner_radius = std::max(0.0, look.radius - edge);
    rounded(cairo, 0, 0, width, height, look.radius);
    source(cairo, paper.paper);
    // The outer outline stays in the path, so that the inner one added next makes a frame with it.
    cairo_fill_preserve(cairo);
    // The border over the paper, between the outer and the inner curve.
    rounded(cairo, edge, edge, width - 2 * edge, height - 2 * edge, inner_radius);
    // Both outlines run the same way round, so the default winding rule would fill the middle too.
    // The rule stays set for the lines and the ring below, which rely on it.
    cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_EVEN_ODD);
    // Due outranks pinned when a note is both.
    source(cairo, note.due ? look.due_edge : note.pinned ? look.pinned_edge : look.edge);
    cairo_fill(cairo);

    // Inside the border: the lines along the top and bottom, and a due note's ring.
    cairo_save(cairo);
    rounded(cairo, edge, edge, width - 2 * edge, height - 2 * edge, inner_radius);
    cairo_clip(cairo);
    // The same outline twice, the second moved by line.y: only where they differ is filled. With y
    // at 1 that is a strip one pixel high along the top, its counterpart below the bottom edge
    // being clipped away; with y at -1 the strip lies along the bottom.
    for (const auto& line : note.due ? look.due_insets : look.insets) {
        rounded(cairo, edge, edge, width - 2 * edge, height - 2 * edge, inner_radius);
        rounded(cairo, edge, edge + line.y, width - 2 * edge, height - 2 * edge, inner_radius);
        source(cairo, line.color);
        cairo_fill(cairo);
    }
    if (note.due && look.due_ring_width > 0) {
        const double ring = look.due_ring_width;
        rounded(cairo, edge, edge, width - 2 * edge, height - 2 * edge, inner_radius);
        rounded(cairo, edge + ring, edge + ring, width - 2 * (edge + ring), height - 2 * (edge + ring),
                std::max(0.0, inner_radius - ring));
        source(cairo, look.due_ring);
        cairo_fill(cairo);
    }
    cairo_restore(cairo);
}

void draw_text(cairo_t* cairo, const CardLook& look, const PictureKey& note, const std::string& placeholder,
               GtkWidget* widget, double width, double height)
{
    const TextPlace place = place_text(look, width, height);
    const auto owned_layout = GObjectPtr<PangoLayout>::adopt(pango_cairo_create_layout(cairo));
    PangoLayout* layout = owned_layout.get();
    PangoContext* context = pango_layout_get_context(layout);
    // Glyphs placed as the web engine places them: at fractional positions, their outlines hinted
    // only vertically.
    cairo_font_options_t* options = cairo_font_options_create();
    if (const cairo_font_options_t* desktop = gdk_screen_get_font_options(gtk_widget_get_screen(widget)))
        cairo_font_options_merge(options, desktop);
    // Set after the merge, which could otherwise put the desktop's own hinting back.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
    // The layout was made before its context changed and has to be told to measure afresh.
    pango_layout_context_changed(layout);

    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, font_families(look.font_family, widget).c_str());
    // An absolute size is in pixels, not points, so the desktop's text resolution does not enlarge
    // it: 14 becomes 14 * 1024 Pango units.
    pango_font_description_set_absolute_size(font, look.font_size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, static_cast<int>(place.width * PANGO_SCALE));
    // A word longer than the line is broken inside instead of running out of the card.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    const bool empty = note.content.empty();
    pango_layout_set_text(layout, empty ? placeholder.c_str() : note.content.c_str(), -1);

    // Every line as tall as the font size times the line height, whatever font its glyphs come
    // from, the first font's ascent and descent centred in it.
    PangoFontMetrics* metrics = pango_context_get_metrics(context, font, nullptr);
    const double ascent = pango_font_metrics_get_ascent(metrics) / double(PANGO_SCALE);
    const double descent = pango_font_metrics_get_descent(metrics) / double(PANGO_SCALE);
    pango_font_metrics_unref(metrics);
    pango_font_description_free(font);

    cairo_save(cairo);
    cairo_rectangle(cairo, look.border_width, place.clip_top, width - 2 * look.border_width,
                    place.clip_bottom - place.clip_top);
    cairo_clip(cairo);
    source(cairo, empty ? look.placeholder : look.paper_for(note.color).ink);
    double top = place.y;
    // Stops at the first line that would start below the clip: from 20 with a pitch of 21 and a
    // clip ending at 80, lines start at 20, 41 and 62, and 83 ends the loop. The lines belong to
    // the layout and are not freed here.
    for (GSList* line = pango_layout_get_lines_readonly(layout); line && top < place.clip_bottom; line = line->next) {
        // Pango draws a single line from its baseline, not from its top, hence the conversion.
        cairo_move_to(cairo, place.x, baseline(place, top, ascent, descent));
        pango_cairo_show_layout_line(cairo, static_cast<PangoLayoutLine*>(line->data));
        top += place.line_pitch;
    }
    cairo_restore(cairo);
}

}

const CardLook* page_card_look()
{
    // A failed read is remembered as well: later calls give null without trying again. The pointer
    // handed out stays good until the program ends.
    static const auto look = read_page_build_file("/card_look.json", parse_card_look,
                                                  "notes without a picture show when their page has loaded");
    return look ? &*look : nullptr;
}

SurfacePtr draw_native_card(const CardLook& look, const PictureKey& note, const std::string& placeholder,
                            GtkWidget* widget, int width, int height, int scale)
{
    SurfacePtr card(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale));
    // Cairo reports a failed creation through the surface's status, not by a null pointer.
    if (cairo_surface_status(card.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    // Lets the drawing below work in logical pixels: 200 × 150 at scale 2 fills an image of 400 ×
    // 300.
    cairo_surface_set_device_scale(card.get(), scale, scale);
    const CairoPtr cairo(cairo_create(card.get()));
    draw_paper(cairo.get(), look, note, width, height);
    draw_text(cairo.get(), look, note, placeholder, widget, width, height);
    return card;
}

}
