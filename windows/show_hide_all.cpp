#include "windows/show_hide_all.h"

#include "core/app_state.h"
#include "windows/note_windows.h"

#include <vector>

namespace pellora {

namespace {

// Sets `hidden` on every note that is neither completed nor deleted and writes the file; gives what
// changed for each of those notes.
Result<std::vector<NoteChange>> set_hidden_on_open_notes(App app, bool hidden)
{
    return change_loaded_store(app.state, [&](StickyStore& store) -> Result<std::vector<NoteChange>> {
        const auto now = app.clock.now_ms();
        std::vector<NoteChange> changed;
        for (Note& note : store.notes) {
            if (!may_be_revealed(note))
                continue;
            const Note before = note;
            note.hidden = hidden;
            note.updated_at = now;
            changed.push_back(NoteChange::between(before, note));
        }
        return changed;
    });
}

Status set_hidden_and_follow(App app, bool hidden)
{
    auto changed = set_hidden_on_open_notes(app, hidden);
    if (!changed)
        return fail(changed.error());
    return follow_note_changes(app, *changed, ChangedBy::the_person);
}

}

Status show_all_notes(App app)
{
    return set_hidden_and_follow(app, false);
}

Status show_notes(App app)
{
    auto open = with_loaded_store(app.state, [](StickyStore& store) -> Result<std::vector<NoteChange>> {
        std::vector<NoteChange> notes;
        for (const Note& note : store.notes)
            if (is_open(note))
                notes.push_back(NoteChange::between(note, note));
        return notes;
    });
    if (!open)
        return fail(open.error());
    if (open->empty())
        return show_all_notes(app);
    return follow_note_changes(app, *open, ChangedBy::the_person);
}

Status hide_all_notes(App app)
{
    return set_hidden_and_follow(app, true);
}

}
