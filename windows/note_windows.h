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

// Who changed a note, which decides whether its window comes forward for it, and with the focus.
enum class ChangedBy {
    // Its own page: the window stays shown or hidden as the person has it, and never opens.
    its_page,
    // The person, through the list, the tray or a new note: shown, to the front, with the focus.
    the_person,
    // A reminder falling due: shown and to the front, the focus left where the person is typing.
    a_reminder,
    // Another computer: shown only when the note opened, without the focus, a batch at a time.
    another_computer,
};

// A note as a change left it, and what its window needs to know of it before.
struct NoteChange {
    // The note's id, held where the note or what changed it holds it.
    std::string_view id;
    // The note as left, which outlives the change's following: an arrival may bring thousands, and
    // copies would hold up the main loop. None when the note is gone for good.
    const Note* now = nullptr;
    bool was_open = false;
    bool pin_changed = true;

    // What it was is unknown: as for a note that opened with another pin.
    static NoteChange to(const Note& note) { return {note.id, &note}; }
    static NoteChange between(const Note& before, const Note& after)
    {
        return {after.id, &after, is_open(before), before.pinned != after.pinned};
    }
};

// Each note as a change whose before is unknown.
[[nodiscard]] std::vector<NoteChange> changes_to(const std::vector<Note>& notes);

// What the window of a changed note does.
enum class WindowFollows {
    stays,
    hides,
    // Opened, or shown again where the person left it, re-levelled first, then told.
    shows,
    // The same, without the focus, once the main loop is idle: many may arrive at once.
    shows_when_idle,
    is_told,
    is_levelled_and_told,
};

// The one rule, whoever changed the note: a note no longer open hides its window, which is told
// nothing (a hidden page keeps its copy until it shows again); an open one comes forward as `by`
// says; a window that stays where it is is told "note-updated" once, and re-levelled first only
// when the pin changed, since every level asked for is work for the window manager. A window
// opened now is told nothing: its page asks for its note as it loads.
[[nodiscard]] WindowFollows how_window_follows(const NoteChange& change, ChangedBy by, bool has_window);

// Every changed note's window follows, in order. A change the person asked for (by the page or
// otherwise) stops at the first window that cannot follow and gives its failure; one that came by
// itself goes on, each failure a line on standard error.
[[nodiscard]] Status follow_note_changes(App app, const std::vector<NoteChange>& changes, ChangedBy by);

// From now on, whenever the monitors or their work areas change, every open note that cannot be
// reached is moved into the nearest work area and its new place stored.
void keep_open_notes_in_reach(App app);

// Stores a new note, writes the file and opens its window.
[[nodiscard]] Result<Note> create_note_from_app(App app);

// The note's page changed it: applies the update and writes the file under the lock, then its window
// follows; gives the note as left, or the failure of its window, the change written all the same.
[[nodiscard]] Result<Note> update_note_from_app(App app, const NoteUpdate& update);

// Marks the note hidden, writes the file and hides its window.
[[nodiscard]] Status hide_note_from_app(App app, std::string_view id);

// The focus, close and rest handler every note window carries.
void install_note_window_events(App app, shell::Window& window);

// A focused window takes its level from the stored pinned flag.
[[nodiscard]] Status restore_note_window_from_store(App app, std::string_view label);

}
