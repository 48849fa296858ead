#pragma once

// "备份": the daily backups by date, newest first; the notes the chosen one holds, and the buttons
// that bring back the chosen notes or, after a question, the whole backup.

#include "shell/shell.h"

#include <gtk/gtk.h>

namespace pellora::shell::gtk {

// Opens over the notes list; the dialog goes when it closes, or with the list.
void open_backups_dialog(GtkWindow* list, const NoteHistoryHandlers& history);

}
