// The notes list's model answers the view from the vector it was given, by position.

#include "shell/gtk/notes_list/note_rows.h"
#include "shell/gtk/glib/gobject.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace pellora::shell::gtk;

namespace {

// Steps through the model as a view would and returns the values met, so both order and length can
// be compared.
std::vector<std::size_t> walk(GtkTreeModel* model)
{
    std::vector<std::size_t> seen;
    GtkTreeIter iter;
    for (bool valid = gtk_tree_model_get_iter_first(model, &iter); valid; valid = gtk_tree_model_iter_next(model, &iter)) {
        guint value = 0;
        // The value must be a guint to match what column 0 writes; -1 ends the list of columns.
        gtk_tree_model_get(model, &iter, 0, &value, -1);
        // Both ways of reading a row, by column and by iterator, must agree.
        EXPECT_EQ(value, note_rows_index(model, &iter));
        seen.push_back(value);
    }
    return seen;
}

}

TEST(NoteRows, GivesTheIndexesInOrderAndStopsAtTheEnds)
{
    auto model = GObjectPtr<GtkTreeModel>::adopt(note_rows_new({7, 3, 9}));
    EXPECT_EQ(walk(model.get()), (std::vector<std::size_t>{7, 3, 9}));
    EXPECT_EQ(gtk_tree_model_iter_n_children(model.get(), nullptr), 3);

    GtkTreeIter iter;
    // Position 2 is the last of three rows, holding 9.
    ASSERT_TRUE(gtk_tree_model_iter_nth_child(model.get(), &iter, nullptr, 2));
    EXPECT_EQ(note_rows_index(model.get(), &iter), 9u);
    // GTK hands over a newly allocated path, which the caller has to free.
    auto path = std::unique_ptr<GtkTreePath, decltype(&gtk_tree_path_free)>(gtk_tree_model_get_path(model.get(), &iter), gtk_tree_path_free);
    EXPECT_EQ(gtk_tree_path_get_indices(path.get())[0], 2);
    ASSERT_TRUE(gtk_tree_model_iter_previous(model.get(), &iter));
    EXPECT_EQ(note_rows_index(model.get(), &iter), 3u);

    // A list: no children below a row, and nothing past either end.
    EXPECT_FALSE(gtk_tree_model_iter_has_child(model.get(), &iter));
    // Valid positions are 0 to 2, so 3 and -1 are the nearest wrong ones.
    EXPECT_FALSE(gtk_tree_model_iter_nth_child(model.get(), &iter, nullptr, 3));
    EXPECT_FALSE(gtk_tree_model_iter_nth_child(model.get(), &iter, nullptr, -1));
    // The failed lookups leave no usable iterator, so it is set again first.
    ASSERT_TRUE(gtk_tree_model_get_iter_first(model.get(), &iter));
    EXPECT_FALSE(gtk_tree_model_iter_previous(model.get(), &iter));
    // The path 0:0 asks for the first child of the first row.
    auto deeper = std::unique_ptr<GtkTreePath, decltype(&gtk_tree_path_free)>(gtk_tree_path_new_from_indices(0, 0, -1), gtk_tree_path_free);
    EXPECT_FALSE(gtk_tree_model_get_iter(model.get(), &iter, deeper.get()));
}

TEST(NoteRows, AnEmptyListHasNoFirstRow)
{
    auto model = GObjectPtr<GtkTreeModel>::adopt(note_rows_new({}));
    EXPECT_TRUE(walk(model.get()).empty());
}
