/*
 * Implements a GObject that answers GtkTreeModel's questions from a vector of indexes. An iter
 * carries only a row number, and the functions that hand out rows pass through set_row, which
 * checks the range, so walking, jumping and path lookup end in the same way. The vector is put in
 * place once, in note_rows_new, before the caller has the model. No row signals are sent, so
 * showing other rows takes a new model.
 */
#include "shell/gtk/notes_list/note_rows.h"

#include <new>
#include <utility>

namespace pellora::shell::gtk {

namespace {

// GObject needs the parent to be the first member, so that a pointer to the object is also a
// pointer to its base.
struct NoteRows {
    GObject parent;
    std::vector<std::size_t> indexes;
};

struct NoteRowsClass {
    GObjectClass parent;
};

GType note_rows_get_type();
void note_rows_tree_model_init(GtkTreeModelIface* iface);

G_DEFINE_TYPE_WITH_CODE(NoteRows, note_rows, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, note_rows_tree_model_init))

NoteRows* rows_of(GtkTreeModel* model)
{
    return G_TYPE_CHECK_INSTANCE_CAST(model, note_rows_get_type(), NoteRows);
}

// An iter names its row by position; the model never changes once made, so any iter it gave stays true.
gint row_of(const GtkTreeIter* iter)
{
    return GPOINTER_TO_INT(iter->user_data);
}

// Fills the iter if the row exists; otherwise it marks the iter invalid and returns false. With 3
// rows, the next after row 2 asks for 3 and fails, and the one before row 0 asks for -1 and fails.
bool set_row(GtkTreeModel* model, GtkTreeIter* iter, gint row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= rows_of(model)->indexes.size()) {
        iter->stamp = 0;
        return false;
    }
    iter->stamp = 1;
    iter->user_data = GINT_TO_POINTER(row);
    return true;
}

void note_rows_init(NoteRows* self)
{
    // GObject allocates the instance as raw zeroed memory and runs no C++ constructors, so the
    // vector has to be constructed in place before anything is assigned to it.
    new (&self->indexes) std::vector<std::size_t>();
}

void note_rows_finalize(GObject* object)
{
    using Indexes = std::vector<std::size_t>;
    // The counterpart of the placement new: without it the vector's storage would leak. The
    // parent's finalize comes last, once this type's own members are gone.
    reinterpret_cast<NoteRows*>(object)->indexes.~Indexes();
    G_OBJECT_CLASS(note_rows_parent_class)->finalize(object);
}

void note_rows_class_init(NoteRowsClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = note_rows_finalize;
}

void note_rows_tree_model_init(GtkTreeModelIface* iface)
{
    iface->get_flags = [](GtkTreeModel*) {
        // Persisting iters may be promised only while the rows stay fixed after creation; code
        // that changed indexes later would have to drop this flag or track the iters.
        return static_cast<GtkTreeModelFlags>(GTK_TREE_MODEL_ITERS_PERSIST | GTK_TREE_MODEL_LIST_ONLY);
    };
    iface->get_n_columns = [](GtkTreeModel*) { return 1; };
    iface->get_column_type = [](GtkTreeModel*, gint) { return G_TYPE_UINT; };
    iface->get_iter = [](GtkTreeModel* model, GtkTreeIter* iter, GtkTreePath* path) -> gboolean {
        // The depth is tested first, so the indices of an empty path are never read.
        return gtk_tree_path_get_depth(path) == 1 && set_row(model, iter, gtk_tree_path_get_indices(path)[0]);
    };
    iface->get_path = [](GtkTreeModel*, GtkTreeIter* iter) { return gtk_tree_path_new_from_indices(row_of(iter), -1); };
    iface->get_value = [](GtkTreeModel* model, GtkTreeIter* iter, gint, GValue* value) {
        g_value_init(value, G_TYPE_UINT);
        g_value_set_uint(value, static_cast<guint>(note_rows_index(model, iter)));
    };
    iface->iter_next = [](GtkTreeModel* model, GtkTreeIter* iter) -> gboolean { return set_row(model, iter, row_of(iter) + 1); };
    iface->iter_previous = [](GtkTreeModel* model, GtkTreeIter* iter) -> gboolean {
        return set_row(model, iter, row_of(iter) - 1);
    };
    iface->iter_children = [](GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent) -> gboolean {
        // In this interface a null parent stands for the top level, the only level with rows here;
        // any real row has no children.
        return !parent && set_row(model, iter, 0);
    };
    iface->iter_has_child = [](GtkTreeModel*, GtkTreeIter*) -> gboolean { return FALSE; };
    iface->iter_n_children = [](GtkTreeModel* model, GtkTreeIter* iter) {
        // A null iter asks for the number of top-level rows.
        return iter ? 0 : static_cast<gint>(rows_of(model)->indexes.size());
    };
    iface->iter_nth_child = [](GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent, gint n) -> gboolean {
        return !parent && set_row(model, iter, n);
    };
    iface->iter_parent = [](GtkTreeModel*, GtkTreeIter* iter, GtkTreeIter*) -> gboolean {
        iter->stamp = 0;
        return FALSE;
    };
}

}

GtkTreeModel* note_rows_new(std::vector<std::size_t> indexes)
{
    auto* rows = static_cast<NoteRows*>(g_object_new(note_rows_get_type(), nullptr));
    rows->indexes = std::move(indexes);
    return GTK_TREE_MODEL(rows);
}

// There is no range check: the iter must be one that this model filled successfully.
std::size_t note_rows_index(GtkTreeModel* model, GtkTreeIter* iter)
{
    return rows_of(model)->indexes[static_cast<std::size_t>(row_of(iter))];
}

}
