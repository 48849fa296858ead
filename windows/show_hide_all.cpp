#include "windows/show_hide_all.h"

#include "core/app_state.h"
#include "windows/note_windows.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace pellora {

namespace {

// Sets `hidden` on every note that is neither completed nor deleted and writes the file; gives copies of
// those notes.
Result<std::vector<Note>> set_hidden_on_open_notes(App app, bool hidden)
{
    return change_loaded_store(app.state, [&](StickyStore& store) -> Result<std::vector<Note>> {
        const auto now = app.clock.now_ms();
        std::vector<Note> changed;
        for (Note& note : store.notes) {
            if (!may_be_revealed(note))
                continue;
            note.hidden = hidden;
            note.updated_at = now;
            changed.push_back(note);
        }
        return changed;
    });
}

}

Status show_all_notes(App app)
{
    auto notes = set_hidden_on_open_notes(app, false);
    if (!notes)
        return fail(notes.error());
    for (const Note& note : *notes)
        if (auto shown = show_note_window(app, note); !shown)
            return shown;
    return {};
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
    for (const Note& note : *open)
        if (auto shown = show_note_window(app, note); !shown)
            return shown;
    return {};
}

Status hide_all_notes(App app)
{
    auto notes = set_hidden_on_open_notes(app, true);
    if (!notes)
        return fail(notes.error());
    for (const Note& note : *notes)
        if (auto window = app.shell.find_window(window_label(note.id)))
            (void)window->hide();
    return {};
}

}
