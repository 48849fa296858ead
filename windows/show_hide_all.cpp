/*
 * Shows or hides notes together in two steps: one change_loaded_store call sets the flags and
 * hands out copies, then the windows follow those copies outside it. Launching again first only
 * reads the store, and changes flags just when no note is open.
 */
#include "windows/show_hide_all.h"

#include "core/app_state.h"
#include "windows/note_windows.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace pellora {

namespace {

// Sets `hidden` on every note that is neither completed nor deleted and writes the file; gives each
// of those notes as it was and as it is now.
Result<std::vector<std::pair<Note, Note>>> set_hidden_on_open_notes(App app, bool hidden)
{
    return change_loaded_store(app.state, [&](StickyStore& store) -> Result<std::vector<std::pair<Note, Note>>> {
        const auto now = app.clock.now_ms();
        std::vector<std::pair<Note, Note>> changed;
        for (Note& note : store.notes) {
            if (!may_be_revealed(note))
                continue;
            const Note before = note;
            note.hidden = hidden;
            // One time serves the whole batch; a note whose flag already had this value is stamped
            // too.
            note.updated_at = now;
            changed.emplace_back(before, note);
        }
        return changed;
    });
}

Status set_hidden_and_follow(App app, bool hidden)
{
    auto changed = set_hidden_on_open_notes(app, hidden);
    if (!changed)
        return fail(changed.error());
    std::vector<NoteChange> changes;
    // Bound by reference because `between` keeps the address of `after`: a copy made per turn
    // would leave that pointer dangling.
    for (const auto& [before, after] : *changed)
        changes.push_back(NoteChange::between(before, after));
    return follow_note_changes(app, changes, ChangedBy::the_person);
}

}

Status show_all_notes(App app)
{
    return set_hidden_and_follow(app, false);
}

Status show_notes(App app)
{
    auto open = with_loaded_store(app.state, [](StickyStore& store) -> Result<std::vector<Note>> {
        std::vector<Note> notes;
        std::ranges::copy_if(store.notes, std::back_inserter(notes), is_open);
        return notes;
    });
    if (!open)
        return fail(open.error());
    if (open->empty())
        return show_all_notes(app);
    std::vector<NoteChange> changes;
    // The same note on both sides reads as already open with its pin unchanged, so
    // ChangedBy::the_person alone brings the window forward.
    for (const Note& note : *open)
        changes.push_back(NoteChange::between(note, note));
    return follow_note_changes(app, changes, ChangedBy::the_person);
}

Status hide_all_notes(App app)
{
    return set_hidden_and_follow(app, true);
}

}
