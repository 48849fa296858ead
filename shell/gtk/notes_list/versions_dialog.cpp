/*
 * Lists the stored versions of one note, shows the text of the selected one and puts it back on
 * request. The constructor asks for the versions once; on failure or an empty list it stops early,
 * and the table and text buffer stay null. Otherwise the selection drives the rest: a change of it
 * calls show_chosen(), which fetches the text by version id, and act() restores whatever is
 * selected at that moment.
 */
#include "shell/gtk/notes_list/versions_dialog.h"

#include "shell/gtk/notes_list/history_dialog.h"
#include "shell/gtk/notes_list/history_texts.h"
#include "shell/gtk/notes_list/list_widgets.h"

#include <glib.h>

#include <cstdint>
#include <optional>

namespace pellora::shell::gtk {

namespace {

// The order must match the types given to gtk_list_store_new: two strings, then the 64-bit id. The
// table gets titles for the first two only.
enum Column { preview_column, time_column, id_column };

class VersionsDialog final : public HistoryDialog {
public:
    VersionsDialog(GtkWindow* list, const NoteHistoryHandlers& history, std::string note_id);

private:
    void act(int action) override;
    void show_chosen();
    [[nodiscard]] std::optional<std::int64_t> chosen() const;

    std::string m_note_id;
    // Null when there is nothing to list; chosen() tests for that.
    GtkWidget* m_table = nullptr;
    // Belongs to the text view. It may stay null because show_chosen() is connected only after it
    // is set.
    GtkTextBuffer* m_text = nullptr;
    GtkWidget* m_restore = nullptr;
};

VersionsDialog::VersionsDialog(GtkWindow* list, const NoteHistoryHandlers& history, std::string note_id)
    : HistoryDialog(list, history, "历史版本"), m_note_id(std::move(note_id))
{
    // Added before the early return below, so the button is there even without versions; act()
    // then finds nothing chosen and returns.
    m_restore = add_action("恢复此版本");
    GtkBox* area = content();

    auto versions = m_history.versions(m_note_id);
    if (!versions)
        say_failure(versions.error());
    else if (versions->empty()) {
        GtkWidget* none = gtk_label_new("这条便签还没有历史版本");
        gtk_box_pack_start(area, none, TRUE, TRUE, 0);
    }
    if (!versions || versions->empty()) {
        gtk_widget_show_all(GTK_WIDGET(area));
        return;
    }

    auto store = GObjectPtr<GtkListStore>::adopt(gtk_list_store_new(3, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT64));
    // Taken once, so that all rows are worded relative to the same moment.
    const LocalTime now = local_time(g_get_real_time() / 1000);
    // Position -1 appends, which keeps the order the history gives. The id is cast because
    // variadic arguments are not converted to the type GTK reads, and the last -1 ends the column
    // and value pairs.
    for (const NoteVersionRow& version : *versions)
        gtk_list_store_insert_with_values(store.get(), nullptr, -1, preview_column, row_line(version.preview).c_str(),
                                          time_column, version_time_text(local_time(version.time_ms), now).c_str(),
                                          id_column, static_cast<gint64>(version.id), -1);
    m_table = new_text_table(store.get(), "版本", {"内容", "时间"});

    // The chosen version's whole text, to read and to copy from, not to change.
    GtkWidget* text = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(text), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(text), GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(text), 6);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(text), 6);
    name_for_screen_readers(text, "版本内容");
    m_text = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text));

    GtkWidget* panes = gtk_paned_new(GTK_ORIENTATION_VERTICAL);
    gtk_paned_pack1(GTK_PANED(panes), scrolled(m_table), TRUE, FALSE);
    gtk_paned_pack2(GTK_PANED(panes), scrolled(text), TRUE, FALSE);
    gtk_paned_set_position(GTK_PANED(panes), 160);
    gtk_box_pack_start(area, panes, TRUE, TRUE, 0);

    connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_table)), "changed",
            G_CALLBACK(+[](GtkTreeSelection*, VersionsDialog* self) { self->show_chosen(); }));
    gtk_widget_show_all(GTK_WIDGET(area));
    gtk_widget_grab_focus(m_table);
}

// Gives nothing when the table was not built or no row is selected, so callers need not tell these
// cases apart.
std::optional<std::int64_t> VersionsDialog::chosen() const
{
    GtkTreeModel* model = nullptr;
    GtkTreeIter row;
    if (!m_table || !gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_table)), &model, &row))
        return std::nullopt;
    gint64 id = 0;
    gtk_tree_model_get(model, &row, id_column, &id, -1);
    return id;
}

void VersionsDialog::show_chosen()
{
    const auto id = chosen();
    gtk_widget_set_sensitive(m_restore, id.has_value());
    // Without a selection a default Result takes the place of the fetched text, so the same lines
    // below serve both cases.
    auto text = id ? m_history.version_text(*id) : Result<std::string>{};
    if (text)
        clear_failure();
    else
        say_failure(text.error());
    // A failed fetch empties the pane, so that the text of the version chosen before does not
    // stand beside the error.
    const std::string shown = text.value_or("");
    // The length is in bytes, not characters.
    gtk_text_buffer_set_text(m_text, shown.c_str(), static_cast<gint>(shown.size()));
}

// The dialog has a single action, so its number is ignored. A failed restore leaves the dialog
// open with the message, and the person can choose another version.
void VersionsDialog::act(int)
{
    const auto id = chosen();
    if (!id)
        return;
    // The list hears of the change from the program and reads the notes again.
    if (auto restored = m_history.restore_version(m_note_id, *id); !restored) {
        say_failure(restored.error());
        return;
    }
    // Kept last: the object goes with its window, so nothing of it may be used after this.
    close();
}

}

void open_versions_dialog(GtkWindow* list, const NoteHistoryHandlers& history, const std::string& note_id)
{
    // Deletes itself as its window goes.
    (new VersionsDialog(list, history, note_id))->show();
}

}
