/*
 * Serves the notes list with earlier versions and backups of notes, and restores from them.
 * Backups are known by name: each request builds the name list anew and finds the file in it. Both
 * kinds of restore work inside one change_loaded_store call, where the state to be replaced goes
 * to the journal before the note is overwritten. Only when that call succeeds do the windows
 * follow, as for a change made by the person.
 */
#include "windows/note_history_actions.h"

#include "core/app_state.h"
#include "core/store.h"
#include "windows/note_placement.h"
#include "windows/note_windows.h"

#include <algorithm>
#include <cstdio>

namespace pellora {

namespace {

using history::Reason;

inline constexpr const char* backup_not_found = "Backup not found";

std::string date_text(std::chrono::year_month_day date)
{
    char text[16];
    // A four-digit year gives ten characters, which fit with the closing null; the zero padding
    // makes text order the same as date order.
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

// What the list names a backup by: "2026-12-17" for a day's, "2026-12-17-before-restore-210501" for
// the copy made before a whole restore (its file's name without "notes-" and ".json"), each with
// its file.
Result<std::vector<std::pair<std::string, std::filesystem::path>>> named_backups(App app)
{
    auto daily = app.journal.backups().list();
    // If either source fails, the whole list fails, so a partial list is not taken for a complete
    // one.
    if (!daily)
        return fail(daily.error());
    auto copies = app.journal.backups().copies_before_restore();
    if (!copies)
        return fail(copies.error());
    std::vector<std::pair<std::string, std::filesystem::path>> named;
    for (const auto& backup : *daily)
        named.emplace_back(date_text(backup.date), backup.path);
    for (const auto& copy : *copies) {
        const auto stem = copy.stem().string();
        // Cuts after the first dash: "notes-2026-12-17-before-restore-210501" has it at 5, so the
        // name starts at 6. Without a dash, npos + 1 wraps to 0 and the whole stem is the name.
        named.emplace_back(stem.substr(stem.find('-') + 1), copy);
    }
    // The names sort as their times do; a copy made before a restore comes before that day's backup.
    std::ranges::sort(named, std::greater<>{}, &std::pair<std::string, std::filesystem::path>::first);
    return named;
}

Result<std::vector<std::string>> backup_dates(App app)
{
    auto named = named_backups(app);
    if (!named)
        return fail(named.error());
    std::vector<std::string> names;
    for (const auto& backup : *named)
        names.push_back(backup.first);
    return names;
}

Result<StoreFile> read_backup(App app, const std::string& name)
{
    auto named = named_backups(app);
    if (!named)
        return fail(named.error());
    // The name is only compared with the list, never made into a path, so a backup that has gone
    // since the list was shown ends in the error below.
    const auto found = std::ranges::find(*named, name, &std::pair<std::string, std::filesystem::path>::first);
    if (found == named->end())
        return fail(backup_not_found);
    return app.journal.backups().read(found->second);
}

Status restore_version(App app, const std::string& note_id, std::int64_t version_id)
{
    auto version = app.journal.version(version_id);
    if (!version)
        return fail(version.error());
    // The version is looked up by its own id alone; without this check the text of one note could
    // be put into another.
    if (version->note_id != note_id)
        return fail(history::errors::version_not_found);
    auto restored = change_loaded_store(app.state, [&](StickyStore& store) -> Result<Note> {
        const Note* note = find_note(store, note_id);
        if (!note)
            return fail(errors::note_not_found);
        // Has to come before update_note, while the note still holds the state to keep. If keeping
        // fails, the note is not changed.
        if (auto kept = app.journal.keep_before(*note, Reason::before_restore); !kept)
            return fail(kept.error());
        const auto& state = version->state;
        // The update names text, colour and completion only; it asks for no change of place or
        // pin.
        NoteUpdate update{.id = note_id, .content = state.content, .color = state.color, .completed = state.completed};
        // Brought back from being done, the note shows again, as the list's restore does.
        if (note->completed && !state.completed)
            update.hidden = false;
        return update_note(store, update, app.clock);
    });
    if (!restored)
        return fail(restored.error());
    return follow_note_changes(app, {NoteChange::to(*restored)}, ChangedBy::the_person);
}

// Puts the note back as the backup holds it, keeping what it replaces; a note that is no more (deleted
// forever or purged) comes back, its tombstone gone.
Status put_back(App app, StickyStore& store, const Note& from_backup)
{
    Note* note = find_note(store, from_backup.id);
    if (!note) {
        // With the tombstone left in, the store would hold the note both as present and as
        // deleted.
        std::erase_if(store.tombstones, [&](const Tombstone& tombstone) { return tombstone.id == from_backup.id; });
        // emplace_back may move the whole vector, so the pointer is taken from the new element,
        // and pointers into store.notes from before this call no longer hold.
        note = &store.notes.emplace_back(from_backup);
    } else if (auto kept = app.journal.keep_before(*note, Reason::before_backup_restore); !kept) {
        return kept;
    } else {
        *note = from_backup;
    }
    // Both paths end here: the note carries the time of this restore instead of the older one from
    // the backup.
    note->updated_at = app.clock.now_ms();
    return {};
}

Status restore_from_backup(App app, const std::string& date, const std::vector<std::string>& note_ids)
{
    // Despite its name, date may be any name that backup_dates gives, that of a copy made before a
    // restore included.
    auto backup = read_backup(app, date);
    if (!backup)
        return fail(backup.error());
    // Points into backup->notes, which stays unchanged until the function ends.
    std::vector<const Note*> chosen;
    // No ids means the whole backup. Notes that the backup does not hold are not removed from the
    // store.
    if (note_ids.empty()) {
        for (const Note& note : backup->notes)
            chosen.push_back(&note);
    }
    // Every id is looked up before the store is touched, so one unknown id fails the restore with
    // no note changed.
    for (const auto& id : note_ids) {
        const auto found = std::ranges::find(backup->notes, id, &Note::id);
        if (found == backup->notes.end())
            return fail(errors::note_not_found);
        chosen.push_back(&*found);
    }
    auto restored = change_loaded_store(app.state, [&](StickyStore& store) -> Result<std::vector<Note>> {
        // The whole backup over the notes: what is there now is kept first, so this too can be undone.
        if (note_ids.empty())
            if (auto kept = app.journal.back_up_before(history::CopyReason::before_restore, {store.notes, store.tombstones});
                !kept)
                return fail(kept.error());
        std::vector<Note> notes;
        for (const Note* note : chosen) {
            if (auto put = put_back(app, store, *note); !put)
                return fail(put.error());
            // Copied at once, because the next put_back may add a note and move the others. The
            // search cannot come back empty, as put_back has just replaced or added this note.
            notes.push_back(*find_note(store, note->id));
        }
        return notes;
    });
    if (!restored)
        return fail(restored.error());
    // Shown notes take the place the backup gives them.
    for (const Note& note : *restored)
        if (auto window = app.shell.find_window(window_label(note.id)); window && is_open(note))
            (void)window->set_placement(bounded_rectangle(note.x, note.y, note.width, note.height));
    // Comes after the placement: show_note_window leaves an existing window where it finds it,
    // moving it only when it is out of reach.
    return follow_note_changes(app, changes_to(*restored), ChangedBy::the_person);
}

}

shell::NoteHistoryHandlers note_history_handlers(App app)
{
    // Each handler holds its own copy of app, so it can run after this call has returned.
    return {
        .versions = [app](const std::string& note_id) -> Result<std::vector<shell::NoteVersionRow>> {
            auto versions = app.journal.versions_of(note_id);
            if (!versions)
                return fail(versions.error());
            std::vector<shell::NoteVersionRow> rows;
            // The rows take over the strings of versions, which is not used again.
            for (auto& version : *versions)
                rows.push_back({version.id, version.time_ms, std::move(version.preview), std::move(version.color),
                                version.completed});
            return rows;
        },
        .version_text = [app](std::int64_t version_id) -> Result<std::string> {
            auto version = app.journal.version(version_id);
            if (!version)
                return fail(version.error());
            return std::move(version->state.content);
        },
        .restore_version = [app](const std::string& note_id,
                                 std::int64_t version_id) { return restore_version(app, note_id, version_id); },
        .backups = [app] { return backup_dates(app); },
        .backup_notes = [app](const std::string& date) -> Result<std::vector<Note>> {
            auto backup = read_backup(app, date);
            if (!backup)
                return fail(backup.error());
            return std::move(backup->notes);
        },
        .restore_from_backup = [app](const std::string& date, const std::vector<std::string>& note_ids) {
            return restore_from_backup(app, date, note_ids);
        },
    };
}

}
