#pragma once

#include "windows/app.h"
#include "shell/shell.h"

namespace pellora {

// What the notes list asks of the earlier versions of notes and the daily backups. A restore is one
// write of the store, the states it replaces kept as versions first; then the windows follow.
[[nodiscard]] shell::NoteHistoryHandlers note_history_handlers(App app);

}
