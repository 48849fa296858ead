/*
 * Small builders for the GTK widgets that the list and its dialogs have in common. Each returns a
 * new widget that the caller places or shows; no state is kept between calls. Names for screen
 * readers are set as the question and the table are built, so callers need not add them.
 */
#include "shell/gtk/notes_list/list_widgets.h"

namespace pellora::shell::gtk {

void name_for_screen_readers(GtkWidget* widget, const char* name)
{
    atk_object_set_name(gtk_widget_get_accessible(widget), name);
}

GtkWidget* new_question(GtkWindow* parent, const std::string& question, const char* detail, const char* action)
{
    // The texts go in through "%s" because both functions take a printf format; a percent sign in
    // the question or the detail is then shown as it is.
    GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail);
    gtk_window_set_title(GTK_WINDOW(dialog), action);
    // A message dialog names itself after its kind ("Question"); a screen reader should hear the question.
    name_for_screen_readers(dialog, question.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), "取消", GTK_RESPONSE_CANCEL);
    GtkWidget* confirm = gtk_dialog_add_button(GTK_DIALOG(dialog), action, GTK_RESPONSE_ACCEPT);
    gtk_style_context_add_class(gtk_widget_get_style_context(confirm), GTK_STYLE_CLASS_DESTRUCTIVE_ACTION);
    // With cancel as the default response, Enter pressed without thought does not confirm.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    return dialog;
}

GtkWidget* new_text_table(GtkListStore* store, const char* name, std::initializer_list<const char*> titles)
{
    GtkWidget* table = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    // Otherwise typing in the table would open GTK's own search box.
    gtk_tree_view_set_enable_search(GTK_TREE_VIEW(table), FALSE);
    name_for_screen_readers(table, name);
    int at = 0;
    for (const char* title : titles) {
        GtkCellRenderer* cell = gtk_cell_renderer_text_new();
        g_object_set(cell, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
        // The store's columns are numbered from 0 in the order of the titles. at is raised within
        // this call, so the first column meets the test below with at equal to 1.
        GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes(title, cell, "text", at++, nullptr);
        // The first column takes the room the others leave.
        gtk_tree_view_column_set_expand(column, at == 1);
        gtk_tree_view_append_column(GTK_TREE_VIEW(table), column);
    }
    return table;
}

GtkWidget* scrolled(GtkWidget* child)
{
    GtkWidget* window = gtk_scrolled_window_new(nullptr, nullptr);
    // There is no sideways scrolling, so the child has to fit the width; cells that ellipsize make
    // that possible.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(window), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(window), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(window), child);
    return window;
}

}
