#pragma once

// The notes list's rows as a GtkTreeModel: a flat list over the indexes of the selected notes, read
// on demand. A list store would copy every index into a row of its own on each keystroke; this one
// takes the vector as it is and answers the view's questions from it.

#include <gtk/gtk.h>

#include <cstddef>
#include <vector>

namespace pellora::shell::gtk {

// A new model (one reference, the caller's) over the given indexes, one row each, in order. Its one
// column holds the index as a guint.
[[nodiscard]] GtkTreeModel* note_rows_new(std::vector<std::size_t> indexes);

// The index that the row of the iter, one of this model's, holds.
[[nodiscard]] std::size_t note_rows_index(GtkTreeModel* model, GtkTreeIter* iter);

}
