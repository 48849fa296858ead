#pragma once

// The row at the foot of the notes list: the folder notes.json is in, and "便签文件夹…", which asks
// for another folder (a synced one) and moves the notes there.

#include "shell/gtk/glib/gobject.h"
#include "shell/shell.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>

namespace pellora::shell::gtk {

class FolderRow {
public:
    // `moved` is told how a move the person asked for went; the handlers outlive the row.
    FolderRow(GtkWindow* parent, const NotesListHandlers& handlers, std::function<void(Status)> moved);
    FolderRow(const FolderRow&) = delete;
    FolderRow& operator=(const FolderRow&) = delete;

    [[nodiscard]] GtkWidget* widget() const { return m_row; }
    // Reads the folder the notes are in now.
    void refresh();

private:
    // Native where the desktop offers its own chooser (a portal), GTK's otherwise; one at a time.
    void choose();
    static void on_chosen(GtkNativeDialog* chooser, gint response, FolderRow* self);

    GtkWindow* m_parent;
    const NotesListHandlers& m_handlers;
    std::function<void(Status)> m_moved;
    GtkWidget* m_row;
    GtkWidget* m_folder;
    SignalConnection m_choose_clicked;
    GObjectPtr<GtkFileChooserNative> m_chooser;
    SignalConnection m_chooser_response;
};

}
