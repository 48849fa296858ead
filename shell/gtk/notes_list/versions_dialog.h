#pragma once

// "历史版本": a note's earlier versions, newest first; the chosen one's whole text beside them, and
// "恢复此版本" to make it the note's text again.

#include "shell/shell.h"

#include <gtk/gtk.h>

#include <string>

namespace pellora::shell::gtk {

// Opens over the notes list; the dialog goes when it closes, or with the list.
void open_versions_dialog(GtkWindow* list, const NoteHistoryHandlers& history, const std::string& note_id);

}
