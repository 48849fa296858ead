#pragma once

// The pieces of GTK that the notes list and its dialogs share.

#include <gtk/gtk.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace pellora::shell::gtk {

struct TreePathDeleter {
    void operator()(GtkTreePath* path) const { gtk_tree_path_free(path); }
};
// A row's path that the caller owns.
using TreePathPtr = std::unique_ptr<GtkTreePath, TreePathDeleter>;

// The name a screen reader says, which tests over the accessibility bus look for.
void name_for_screen_readers(GtkWidget* widget, const char* name);

// A question before an action that cannot be taken back lightly, titled and confirmed by the action,
// "取消" its default answer. Not shown yet: the caller connects "response" and shows it.
[[nodiscard]] GtkWidget* new_question(GtkWindow* parent, const std::string& question, const char* detail, const char* action);

// A table with a column of text for each title, showing the store's string columns in order; each
// cell is named by its text, so a screen reader hears it and a test can choose its row.
[[nodiscard]] GtkWidget* new_text_table(GtkListStore* store, const char* name, std::initializer_list<const char*> titles);

// The widget in a framed scrolled window.
[[nodiscard]] GtkWidget* scrolled(GtkWidget* child);

}
