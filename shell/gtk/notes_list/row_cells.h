#pragma once

// The notes list's columns: each row's swatch, first line (matches in bold, the matching line under
// it), state and time, made only as the row is drawn. Every cell has a fixed size, so the view lays
// text out only to draw it.

#include "core/note_list.h"
#include "shell/gtk/glib/gobject.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <map>

namespace pellora::shell::gtk {

class RowCells {
public:
    // Adds the columns to the view; the rows are read from the catalog and marked for the query,
    // both as they are when a row is drawn.
    RowCells(GtkTreeView* view, const NoteCatalog& catalog, const SearchQuery& query);
    RowCells(const RowCells&) = delete;
    RowCells& operator=(const RowCells&) = delete;

    // Sizes the cells for the view's font; again whenever the theme or the font changes.
    void measure();

private:
    static void draw_swatch(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* iter, gpointer self);
    static void draw_text(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* iter, gpointer self);
    static void draw_state(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* iter, gpointer self);
    static void draw_time(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* iter, gpointer self);
    [[nodiscard]] const Note& note_of(GtkTreeModel* model, GtkTreeIter* iter) const;

    GtkTreeView* m_view;
    const NoteCatalog& m_catalog;
    const SearchQuery& m_query;
    GtkTreeViewColumn* m_state_column = nullptr;
    GtkTreeViewColumn* m_time_column = nullptr;
    std::map<std::uint32_t, GObjectPtr<GdkPixbuf>> m_swatches;
};

}
