#pragma once

#include "windows/app.h"
#include "core/note.h"
#include "core/result.h"
#include "shell/shell.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pellora {

// Sent to every page with the whole changed note; each page keeps only its own.
inline constexpr const char* note_updated_event = "note-updated";

// What the note's card shows while nobody uses it: its text, colour and pin, its reminder and
// whether it is due (the status line, read out to a screen reader). A picture of the card stands
// for the page as long as this stays the same.
[[nodiscard]] std::string note_picture_key(const Note& note, std::int64_t now_ms);

// Tells every page about the note, and its window what its card now shows; a failure to send is
// ignored.
void emit_note_updated(App app, const Note& note);

// Opens the note's window, or shows again the one it has, where the user left it; a place the user
// could not reach is first moved into the nearest work area and stored. A window the person did not
// just ask for leaves the focus where it is.
[[nodiscard]] Status show_note_window(App app, const Note& note, shell::Focus focus = shell::Focus::take);

// How many windows opened by themselves are made in one turn of the main loop.
inline constexpr std::size_t note_windows_per_batch = 10;

// Opens, without the focus, the windows of the notes (by id) that are still open when their turn
// comes: a batch at a time, each once the main loop is idle, so that hundreds arriving at once never
// hold up input and drawing. A window that cannot be shown is a line on standard error.
void open_note_windows_unasked(App app, std::vector<std::string> ids);

// After a change of the notes: the windows of open notes shown with what they now hold, the others
// hidden. Stops at the first window that cannot be shown.
[[nodiscard]] Status show_or_hide_note_windows(App app, const std::vector<Note>& notes);

// From now on, whenever the monitors or their work areas change, every open note that cannot be
// reached is moved into the nearest work area and its new place stored.
void keep_open_notes_in_reach(App app);

// Stores a new note, writes the file and opens its window.
[[nodiscard]] Result<Note> create_note_from_app(App app);

// Applies the update and writes the file under the lock; the copy it gives is the note as left.
// No window is touched.
[[nodiscard]] Result<Note> update_note_from_app(App app, const NoteUpdate& update);

// Marks the note hidden, writes the file and hides its window.
[[nodiscard]] Status hide_note_from_app(App app, std::string_view id);

// The focus, close and rest handler every note window carries.
void install_note_window_events(App app, shell::Window& window);

// A focused window takes its level from the stored pinned flag.
[[nodiscard]] Status restore_note_window_from_store(App app, std::string_view label);

}
