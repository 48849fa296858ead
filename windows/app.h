#pragma once

#include "core/app_state.h"
#include "core/clock.h"
#include "history/note_journal.h"
#include "shell/shell.h"

namespace pellora {

// The application handle that the windows, the tray, the reminders and the command surface receive:
// the platform, the store's shared state, the clock and the journal that keeps what writes replace. It lives here, the lowest floor that knows
// both the store and the shell, so that every include points down. Copies refer to the same objects.
struct App {
    shell::Shell& shell;
    AppState& state;
    const Clock& clock;
    history::NoteJournal& journal;
};

inline std::string window_label(std::string_view note_id)
{
    return "note-" + std::string(note_id);
}

}
