/*
 * Fills the four columns of the notes list through cell data functions: GTK calls one for a cell
 * it is about to draw, and the function looks up the note behind the row and sets the renderer's
 * properties from it. The constructor adds the columns and then calls measure(), which fixes
 * widths and row height from the widget's font. The catalog and the query are held by reference
 * and the data functions get this object's address, so the first two must outlive this object, and
 * it must stay in place for as long as the view draws.
 */
#include "shell/gtk/notes_list/row_cells.h"

#include "shell/gtk/notes_list/list_texts.h"
#include "shell/gtk/notes_list/note_rows.h"

#include <algorithm>
#include <string>

namespace pellora::shell::gtk {

namespace {

// Takes the colour as 0xRRGGBB, while gdk_pixbuf_fill wants 0xRRGGBBAA, hence the shift by 8 and
// the 0xff for full opacity. The whole square gets the edge colour first, then the inner 12 by 12
// pixels get the paper's.
GObjectPtr<GdkPixbuf> swatch_picture(std::uint32_t rgb)
{
    constexpr int size = 14;
    auto picture = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size));
    // A darker edge keeps a pale paper visible on a pale theme.
    const auto darker = [rgb](int shift) { return static_cast<std::uint32_t>(((rgb >> shift) & 0xff) * 3 / 4) << shift; };
    // Each channel is taken at three quarters, rounded down: a paper of 0xfff0a0 gets the edge
    // 0xbfb478, filled as 0xbfb478ff.
    gdk_pixbuf_fill(picture.get(), ((darker(16) | darker(8) | darker(0)) << 8) | 0xff);
    // A subpixbuf shares its parent's pixels, so filling it paints into the picture itself and
    // leaves an edge one pixel wide.
    auto inside = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_subpixbuf(picture.get(), 1, 1, size - 2, size - 2));
    gdk_pixbuf_fill(inside.get(), (rgb << 8) | 0xff);
    return picture;
}

// The layout is made by the widget, so the width is in that widget's current font.
int text_width(GtkWidget* widget, const char* text)
{
    auto layout = GObjectPtr<PangoLayout>::adopt(gtk_widget_create_pango_layout(widget, text));
    int width = 0;
    pango_layout_get_pixel_size(layout.get(), &width, nullptr);
    return width;
}

}

RowCells::RowCells(GtkTreeView* view, const NoteCatalog& catalog, const SearchQuery& query)
    : m_view(view), m_catalog(catalog), m_query(query)
{
    // Fixed-height mode wants every column of a fixed width; the first line takes what is left.
    const auto add_column = [this](const char* title, GtkCellRenderer* cell, GtkTreeCellDataFunc draw) {
        GtkTreeViewColumn* added = gtk_tree_view_column_new();
        gtk_tree_view_column_set_title(added, title);
        gtk_tree_view_column_set_sizing(added, GTK_TREE_VIEW_COLUMN_FIXED);
        gtk_tree_view_column_pack_start(added, cell, TRUE);
        gtk_tree_view_column_set_cell_data_func(added, cell, draw, this, nullptr);
        gtk_tree_view_append_column(m_view, added);
        return added;
    };
    gtk_tree_view_column_set_fixed_width(add_column("颜色", gtk_cell_renderer_pixbuf_new(), draw_swatch), 30);
    GtkCellRenderer* text = gtk_cell_renderer_text_new();
    g_object_set(text, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
    gtk_tree_view_column_set_expand(add_column("便签", text, draw_text), TRUE);
    m_state_column = add_column("状态", gtk_cell_renderer_text_new(), draw_state);
    GtkCellRenderer* time = gtk_cell_renderer_text_new();
    g_object_set(time, "xalign", 1.0, nullptr);
    m_time_column = add_column("修改时间", time, draw_time);
    // Last, because it uses both column members and walks the columns already in the view.
    measure();
}

void RowCells::measure()
{
    GtkWidget* view = GTK_WIDGET(m_view);
    // Every row is as tall as a first line with a matching line under it, so that fixed-height mode
    // can take one height for all, measured once on a renderer of its own.
    auto sample = GObjectPtr<GtkCellRenderer>::share(gtk_cell_renderer_text_new());
    g_object_set(sample.get(), "markup", "Ag\n<small>Ag</small>", nullptr);
    int minimum = 0;
    int height = 0;
    gtk_cell_renderer_get_preferred_height(sample.get(), view, &minimum, &height);

    constexpr int padding = 16;
    int state = 0;
    // The widest of these four texts sets the column's width, in whatever font the view now has.
    for (NoteState each : {NoteState::open, NoteState::hidden, NoteState::completed, NoteState::deleted})
        state = std::max(state, text_width(view, std::string(state_text(each)).c_str()));
    gtk_tree_view_column_set_fixed_width(m_state_column, state + padding);
    // Which sample is wider depends on the font, so both are measured: widths of 96 and 80 pixels
    // would give a column of 96 + 16 = 112.
    const int time = std::max(text_width(view, "2026年12月30日"), text_width(view, "昨天 23:59"));
    gtk_tree_view_column_set_fixed_width(m_time_column, time + padding);

    // Each cell of that height and of its column's width: the view then lays text out only to draw
    // it, never to measure a row. The first line's column takes the width left over.
    for (int at = 0; GtkTreeViewColumn* column = gtk_tree_view_get_column(m_view, at); ++at) {
        // A fixed width of 0 is still a fixed width. With -1 the renderer would work out its own
        // width from its text, which is the measuring to be avoided.
        const int width = gtk_tree_view_column_get_expand(column) ? 0 : gtk_tree_view_column_get_fixed_width(column);
        GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
        for (GList* cell = cells; cell; cell = cell->next)
            gtk_cell_renderer_set_fixed_size(GTK_CELL_RENDERER(cell->data), width, height);
        // The list is the caller's to free, but the renderers in it still belong to the column.
        g_list_free(cells);
    }
}

// The model's row gives only an index, used here as it comes. The model and the catalog must
// therefore agree whenever the view may draw.
const Note& RowCells::note_of(GtkTreeModel* model, GtkTreeIter* iter) const
{
    return m_catalog.notes()[note_rows_index(model, iter)];
}

// A picture is made when a colour is first drawn and then shared by every row of that colour. The
// map keeps one reference and the renderer takes its own.
void RowCells::draw_swatch(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* iter, gpointer data)
{
    auto* self = static_cast<RowCells*>(data);
    const std::uint32_t rgb = swatch_rgb(self->note_of(model, iter).color);
    auto found = self->m_swatches.find(rgb);
    if (found == self->m_swatches.end())
        found = self->m_swatches.emplace(rgb, swatch_picture(rgb)).first;
    g_object_set(cell, "pixbuf", found->second.get(), nullptr);
}

// One renderer draws row after row, so each way out must set either markup or text; otherwise the
// cell would still show the row before. A note whose first line has no match but which has a
// matching line gets its first line unmarked and the match in small type below.
void RowCells::draw_text(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* iter, gpointer data)
{
    auto* self = static_cast<RowCells*>(data);
    const Note& note = self->note_of(model, iter);
    const std::string_view line = shown_line(first_line(note));
    if (is_blank(line)) {
        g_object_set(cell, "markup", "<i>空白便签</i>", nullptr);
        return;
    }
    // Matches are looked for in the line as it will be shown, so that their positions fit the very
    // string that is marked. The second line is treated the same way below.
    const auto spans = self->m_query.find_in(line);
    const std::string_view matched = shown_line(match_line(note, self->m_query));
    if (spans.empty() && matched.empty()) {
        // Nothing to mark: plain text spares parsing markup.
        g_object_set(cell, "text", std::string(line).c_str(), nullptr);
        return;
    }
    std::string markup = marked_markup(line, spans);
    if (!matched.empty())
        markup += "\n<small>" + marked_markup(matched, self->m_query.find_in(matched)) + "</small>";
    g_object_set(cell, "markup", markup.c_str(), nullptr);
}

void RowCells::draw_state(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* iter, gpointer data)
{
    auto* self = static_cast<RowCells*>(data);
    // The temporary string ends with the zero that g_object_set needs and lives until the call
    // returns; the renderer keeps its own copy.
    g_object_set(cell, "text", std::string(state_text(note_state(self->note_of(model, iter)))).c_str(), nullptr);
}

void RowCells::draw_time(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* iter, gpointer data)
{
    auto* self = static_cast<RowCells*>(data);
    const Note& note = self->note_of(model, iter);
    // g_get_real_time counts microseconds, so dividing by 1000 gives milliseconds. The present is
    // read at each draw, so a row drawn again after midnight is worded for the new day.
    const auto text = change_time_text(local_time(note.updated_at), local_time(g_get_real_time() / 1000));
    g_object_set(cell, "text", text.c_str(), nullptr);
}

}
