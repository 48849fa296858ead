#pragma once

#include "windows/app.h"
#include "core/note.h"
#include "core/result.h"
#include "shell/shell.h"

#include <string>
#include <vector>

namespace pellora {

// Every note for the notes list, the recently deleted included, once deletions whose days are over
// have gone for good (written to the file only when one went). Empty when the store cannot be read.
[[nodiscard]] std::vector<Note> notes_for_list(App app);

// Carries out what the notes list asks for the chosen notes: one change of the store for all of them,
// written once, so that a crash leaves each note before or after it; then their windows follow. A note
// the action does not apply to (hiding a deleted note, say) is left as it is.
[[nodiscard]] Status act_on_listed_notes(App app, shell::NoteListAction action, const std::vector<std::string>& ids);

// Hands the list its handlers, the history's among them.
void connect_notes_list(App app);

}
