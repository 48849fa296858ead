/*
 * Shows the current notes folder and lets the person pick another through a file chooser that
 * doesn't block. A click on the button runs choose(), the answer arrives later in on_chosen(), and
 * the outcome of the move is passed to m_moved. The label is filled only by refresh(), which the
 * owner has to call.
 */
#include "shell/gtk/notes_list/folder_row.h"

#include "shell/gtk/notes_list/list_widgets.h"

#include <string>
#include <utility>

namespace pellora::shell::gtk {

FolderRow::FolderRow(GtkWindow* parent, const NotesListHandlers& handlers, std::function<void(Status)> moved)
    : m_parent(parent)
    , m_handlers(handlers)
    , m_moved(std::move(moved))
    , m_row(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6))
    , m_folder(gtk_label_new(nullptr))
{
    gtk_label_set_ellipsize(GTK_LABEL(m_folder), PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_xalign(GTK_LABEL(m_folder), 0);
    name_for_screen_readers(m_folder, "便签文件夹");
    gtk_box_pack_start(GTK_BOX(m_row), m_folder, TRUE, TRUE, 0);
    GtkWidget* choose = gtk_button_new_with_label("便签文件夹…");
    name_for_screen_readers(choose, "便签文件夹…");
    // choose() and on_chosen() call these two handlers without checking them, so the button works
    // only when both are set.
    gtk_widget_set_sensitive(choose, m_handlers.notes_folder && m_handlers.move_notes_folder);
    gtk_box_pack_start(GTK_BOX(m_row), choose, FALSE, FALSE, 0);
    m_choose_clicked = SignalConnection(choose, "clicked", G_CALLBACK(+[](GtkButton*, FolderRow* self) { self->choose(); }), this);
}

void FolderRow::refresh()
{
    const auto folder = m_handlers.notes_folder ? m_handlers.notes_folder().string() : std::string();
    gtk_label_set_text(GTK_LABEL(m_folder), folder.c_str());
    // The label cuts a long path in its middle; the tooltip has it whole.
    gtk_widget_set_tooltip_text(m_folder, folder.c_str());
}

void FolderRow::choose()
{
    // While a chooser is open, another click shows that same one instead of making a second.
    if (!m_chooser) {
        m_chooser = GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
            "选择便签文件夹", m_parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "选择", "取消"));
        GtkFileChooser* files = GTK_FILE_CHOOSER(m_chooser.get());
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(m_chooser.get()), TRUE);
        gtk_file_chooser_set_local_only(files, TRUE);
        gtk_file_chooser_set_create_folders(files, TRUE);
        if (const auto now = m_handlers.notes_folder(); !now.empty())
            (void)gtk_file_chooser_set_current_folder(files, now.c_str());
        m_chooser_response = SignalConnection(m_chooser.get(), "response", G_CALLBACK(on_chosen), this);
    }
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(m_chooser.get()));
}

void FolderRow::on_chosen(GtkNativeDialog* chooser, gint response, FolderRow* self)
{
    // Read before the chooser is let go below. Any answer but accept leaves this null, and then
    // m_moved isn't called.
    const GCharPtr chosen(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))
                                                          : nullptr);
    // Asked afresh next time, from where the notes are then.
    self->m_chooser_response = SignalConnection();
    self->m_chooser = GObjectPtr<GtkFileChooserNative>();
    if (chosen)
        self->m_moved(self->m_handlers.move_notes_folder(chosen.get()));
}

}
