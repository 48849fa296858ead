/*
 * Shows the backups in two tables, dates on the left and the notes of the chosen date on the
 * right, and restores from them. Choosing a date refills the notes table from m_history, and a
 * change in either selection sets anew which buttons can be pressed. A press reaches act() through
 * the base's response handler, which restores the selected notes at once but asks first when the
 * whole backup is meant. A restore that succeeds closes the dialog and so deletes the object; one
 * that fails leaves it open with the reason.
 */
#include "shell/gtk/notes_list/backups_dialog.h"

#include "core/note_list.h"
#include "shell/gtk/notes_list/history_dialog.h"
#include "shell/gtk/notes_list/history_texts.h"
#include "shell/gtk/notes_list/list_widgets.h"

#include <optional>
#include <string>
#include <vector>

namespace pellora::shell::gtk {

namespace {

// Columns follow the order of the types given to gtk_list_store_new. The titled ones come first;
// date_column and id_column get no title and hold the raw values m_history is called with.
enum DateColumn { date_text_column, date_column };
enum NoteColumn { line_column, state_column, id_column };
// Equal to the responses add_action hands out, counted from 1 in the order of its calls, so the
// constructor must add the buttons in this same order.
enum Action { restore_chosen = 1, restore_whole = 2 };

class BackupsDialog final : public HistoryDialog {
public:
    BackupsDialog(GtkWindow* list, const NoteHistoryHandlers& history);

private:
    void act(int action) override;
    void show_chosen_backup();
    void update_buttons();
    [[nodiscard]] std::optional<std::string> chosen_date() const;
    [[nodiscard]] std::vector<std::string> chosen_notes() const;
    void restore(const std::string& date, const std::vector<std::string>& ids);
    void ask_before_restoring_whole(std::string date);

    // Both tables stay null when the backups can't be read or there are none; chosen_date() and
    // chosen_notes() check for that.
    GtkWidget* m_dates = nullptr;
    GtkWidget* m_notes = nullptr;
    GtkWidget* m_restore_chosen = nullptr;
    GtkWidget* m_restore_whole = nullptr;
    // The date the question is about, while it is asked.
    std::string m_asked_date;
};

BackupsDialog::BackupsDialog(GtkWindow* list, const NoteHistoryHandlers& history)
    : HistoryDialog(list, history, "备份")
{
    // Added before the early return below, so an empty dialog has both buttons too, insensitive as
    // add_action leaves them.
    m_restore_chosen = add_action("恢复所选便签");
    m_restore_whole = add_action("恢复整个备份");
    GtkBox* area = content();

    auto backups = m_history.backups();
    if (!backups)
        say_failure(backups.error());
    else if (backups->empty())
        gtk_box_pack_start(area, gtk_label_new("还没有备份"), TRUE, TRUE, 0);
    if (!backups || backups->empty()) {
        gtk_widget_show_all(GTK_WIDGET(area));
        return;
    }

    auto dates = GObjectPtr<GtkListStore>::adopt(gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_STRING));
    // Each row keeps the date twice: "2026-12-17" is shown as "2026年12月17日", while the raw text
    // beside it is what backup_notes and restore_from_backup get.
    for (const std::string& date : *backups)
        gtk_list_store_insert_with_values(dates.get(), nullptr, -1, date_text_column, backup_date_text(date).c_str(),
                                          date_column, date.c_str(), -1);
    m_dates = new_text_table(dates.get(), "备份", {"日期"});
    auto notes = GObjectPtr<GtkListStore>::adopt(gtk_list_store_new(3, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING));
    m_notes = new_text_table(notes.get(), "备份中的便签", {"便签", "状态"});
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_notes)), GTK_SELECTION_MULTIPLE);

    GtkWidget* panes = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_paned_pack1(GTK_PANED(panes), scrolled(m_dates), FALSE, FALSE);
    gtk_paned_pack2(GTK_PANED(panes), scrolled(m_notes), TRUE, FALSE);
    gtk_paned_set_position(GTK_PANED(panes), 170);
    gtk_box_pack_start(area, panes, TRUE, TRUE, 0);

    connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_dates)), "changed",
            G_CALLBACK(+[](GtkTreeSelection*, BackupsDialog* self) { self->show_chosen_backup(); }));
    connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_notes)), "changed",
            G_CALLBACK(+[](GtkTreeSelection*, BackupsDialog* self) { self->update_buttons(); }));
    gtk_widget_show_all(GTK_WIDGET(area));
    gtk_widget_grab_focus(m_dates);
}

std::optional<std::string> BackupsDialog::chosen_date() const
{
    GtkTreeModel* model = nullptr;
    GtkTreeIter row;
    if (!m_dates || !gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_dates)), &model, &row))
        return std::nullopt;
    // gtk_tree_model_get gives out a newly allocated copy of the string, so it has to be owned
    // here and freed after the std::string is made.
    gchar* text = nullptr;
    gtk_tree_model_get(model, &row, date_column, &text, -1);
    const GCharPtr owned(text);
    return std::string(owned.get());
}

std::vector<std::string> BackupsDialog::chosen_notes() const
{
    std::vector<std::string> ids;
    if (!m_notes)
        return ids;
    GtkTreeModel* model = nullptr;
    // The list and the paths in it belong to the caller, hence the full free after the loop.
    GList* paths = gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_notes)), &model);
    for (GList* each = paths; each; each = each->next) {
        GtkTreeIter row;
        gchar* id = nullptr;
        if (gtk_tree_model_get_iter(model, &row, static_cast<GtkTreePath*>(each->data)))
            gtk_tree_model_get(model, &row, id_column, &id, -1);
        // The id is still null when the path led to no row; such a path is skipped.
        if (const GCharPtr owned(id); owned)
            ids.emplace_back(owned.get());
    }
    g_list_free_full(paths, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    return ids;
}

void BackupsDialog::show_chosen_backup()
{
    GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(m_notes)));
    // Clearing selected rows can fire the notes selection's "changed", so update_buttons() may
    // already run here, before the new rows are in. The call at the end settles the buttons, also
    // when no note was selected and nothing fired.
    gtk_list_store_clear(store);
    if (const auto date = chosen_date()) {
        auto notes = m_history.backup_notes(*date);
        if (notes)
            clear_failure();
        else
            say_failure(notes.error());
        // A failed read leaves the table empty under the message. The temporary strings live until
        // the call returns, and the store keeps copies of its own.
        for (const Note& note : notes.value_or(std::vector<Note>{}))
            gtk_list_store_insert_with_values(store, nullptr, -1, line_column, row_line(note.content).c_str(), state_column,
                                              std::string(state_text(note_state(note))).c_str(), id_column,
                                              note.id.c_str(), -1);
    }
    update_buttons();
}

void BackupsDialog::update_buttons()
{
    gtk_widget_set_sensitive(m_restore_whole, chosen_date().has_value());
    gtk_widget_set_sensitive(m_restore_chosen, !chosen_notes().empty());
}

void BackupsDialog::act(int action)
{
    const auto date = chosen_date();
    // Without a chosen date there is nothing to restore from, whichever button was pressed.
    if (!date)
        return;
    if (action == restore_whole) {
        ask_before_restoring_whole(*date);
        return;
    }
    // An empty list must not get through: restore() with no ids is how the whole backup is asked
    // for, and that goes through the question first.
    if (const auto ids = chosen_notes(); !ids.empty())
        restore(*date, ids);
}

void BackupsDialog::restore(const std::string& date, const std::vector<std::string>& ids)
{
    // The list hears of the change from the program and reads the notes again.
    if (auto restored = m_history.restore_from_backup(date, ids); !restored) {
        say_failure(restored.error());
        return;
    }
    // Has to come last: it destroys the window, whose "destroy" handler deletes this object.
    close();
}

void BackupsDialog::ask_before_restoring_whole(std::string date)
{
    // The question is answered later, from the main loop, and its handler gets only the dialog;
    // the date waits in the member until then.
    m_asked_date = std::move(date);
    GtkWidget* question = new_question(GTK_WINDOW(m_dialog), "用这个备份替换现在的便签？",
                                       "现在的便签会先备份，所以这次恢复也可以撤回。", "恢复整个备份");
    // Goes with the dialog, which never hears of its answer then: a dialog's destruction answers nothing.
    g_signal_connect(question, "response", G_CALLBACK(+[](GtkDialog* asked, gint response, BackupsDialog* self) {
                         // The question goes before the restore, since a restore that succeeds
                         // deletes self. If it fails, the dialog is in view again with the reason.
                         gtk_widget_destroy(GTK_WIDGET(asked));
                         if (response == GTK_RESPONSE_ACCEPT)
                             self->restore(self->m_asked_date, {});
                     }),
                     this);
    gtk_widget_show(question);
}

}

void open_backups_dialog(GtkWindow* list, const NoteHistoryHandlers& history)
{
    // Deletes itself as its window goes.
    (new BackupsDialog(list, history))->show();
}

}
