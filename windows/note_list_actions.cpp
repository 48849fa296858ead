/*
 * Carries out what the person does in the notes list and gives the list its handlers. An action
 * runs over all chosen ids inside one change of the store; change_listed_note applies it to one
 * note and returns the result, or nothing when the action does not apply. The notes collected this
 * way then go to follow_note_changes, which shows, hides or updates their windows.
 */
#include "windows/note_list_actions.h"

#include "core/app_state.h"
#include "core/store.h"
#include "windows/note_history_actions.h"
#include "windows/note_windows.h"
#include "windows/notes_folder_actions.h"

namespace pellora {

namespace {

using shell::NoteListAction;

// The note as the action leaves it, for its window to follow; nullopt when it does not apply.
Result<std::optional<Note>> change_listed_note(StickyStore& store, NoteListAction action, const std::string& id,
                                               const Clock& clock)
{
    auto note = get_note(store, id);
    if (!note)
        return fail(note.error());
    const bool deleted = note->deleted_at.has_value();
    // Turns the store's answer into this function's result: an error stays an error, and a note
    // becomes a filled optional.
    auto changed = [](Result<Note> done) -> Result<std::optional<Note>> {
        if (!done)
            return fail(done.error());
        return std::optional<Note>(std::move(*done));
    };
    // Clears both flags, since a note may be hidden and completed at once and either could keep it
    // from showing.
    const NoteUpdate shown{.id = id, .hidden = false, .completed = false};
    switch (action) {
    case NoteListAction::show:
        // An open note only comes to the front: nothing about it changed.
        if (is_open(*note))
            return std::optional<Note>(std::move(*note));
        // A deleted note takes two steps: it is restored first, then the update clears hidden and
        // completed.
        if (deleted) {
            if (auto restored = restore_deleted_note(store, id, clock); !restored)
                return fail(restored.error());
        }
        return changed(update_note(store, shown, clock));
    case NoteListAction::restore:
        // Only for completed notes: one that is merely hidden is left alone here and comes back
        // through show.
        if (deleted || !note->completed)
            return std::optional<Note>();
        return changed(update_note(store, shown, clock));
    case NoteListAction::hide:
        if (deleted || note->hidden)
            return std::optional<Note>();
        return changed(update_note(store, {.id = id, .hidden = true}, clock));
    case NoteListAction::complete:
        if (deleted || note->completed)
            return std::optional<Note>();
        return changed(update_note(store, {.id = id, .completed = true}, clock));
    case NoteListAction::remove:
        if (deleted)
            return std::optional<Note>();
        return changed(delete_note(store, id, clock));
    case NoteListAction::restore_deleted:
        if (!deleted)
            return std::optional<Note>();
        return changed(restore_deleted_note(store, id, clock));
    case NoteListAction::remove_forever:
        if (!deleted)
            return std::optional<Note>();
        if (auto gone = delete_note_forever(store, id); !gone)
            return fail(gone.error());
        // The store no longer has the note, so the one read at the start is returned for its
        // window to follow.
        return note;
    }
    return std::optional<Note>();
}

}

std::vector<Note> notes_for_list(App app)
{
    auto notes = with_loaded_store(app.state, [&](StickyStore& store, Intake& intake) -> Result<std::vector<Note>> {
        // A failed write keeps them listed: the next look tries again.
        (void)remove_expired_deletions(store, intake, app.clock);
        return store.notes;
    });
    // A failed read gives an empty list, so the caller cannot tell it from a store without notes.
    return notes ? std::move(*notes) : std::vector<Note>{};
}

Status act_on_listed_notes(App app, NoteListAction action, const std::vector<std::string>& ids)
{
    auto changed = change_loaded_store(app.state, [&](StickyStore& store) -> Result<std::vector<Note>> {
        std::vector<Note> notes;
        for (const auto& id : ids) {
            auto note = change_listed_note(store, action, id, app.clock);
            // The first error ends the whole action, while a note that the action does not apply
            // to is just left out. Hiding the same id twice therefore changes it once: the second
            // time it is already hidden.
            if (!note)
                return fail(note.error());
            if (*note)
                notes.push_back(std::move(**note));
        }
        return notes;
    });
    if (!changed)
        return fail(changed.error());
    // The store has changed by now. An error from here means that a window could not follow, and
    // the windows after it in the list were not reached.
    return follow_note_changes(app, changes_to(*changed), ChangedBy::the_person);
}

void connect_notes_list(App app)
{
    app.shell.set_notes_list_handlers({
        .notes = [app] { return notes_for_list(app); },
        .act = [app](NoteListAction action, const std::vector<std::string>& ids) {
            return act_on_listed_notes(app, action, ids);
        },
        .history = note_history_handlers(app),
        .notes_folder = [app] { return current_notes_folder(app); },
        .move_notes_folder = [app](const std::filesystem::path& folder) { return move_notes_folder(app, folder); },
    });
}

}
