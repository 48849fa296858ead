#include "windows/note_windows.h"

#include "windows/layering.h"
#include "windows/note_placement.h"
#include "core/app_state.h"
#include "core/store.h"
#include "shell/picture_key.h"

#include <algorithm>
#include <iostream>
#include <utility>
#include <vector>

namespace pellora {

namespace {

constexpr std::string_view label_prefix = "note-";

using Placement = std::pair<std::string, shell::Rectangle>;

shell::WindowAttributes note_window_attributes(const Note& note, const shell::Rectangle& place, std::int64_t now_ms,
                                               shell::Focus focus)
{
    shell::WindowAttributes attributes;
    attributes.page = "index.html";
    attributes.label = window_label(note.id);
    attributes.title = "Pellora";
    attributes.x = place.x;
    attributes.y = place.y;
    attributes.width = place.width;
    attributes.height = place.height;
    attributes.min_width = note_min_width;
    attributes.min_height = note_min_height;
    attributes.resizable = true;
    attributes.decorations = false;
    attributes.transparent = true;
    attributes.always_on_top = note.pinned;
    attributes.always_on_bottom = false;
    attributes.focus = focus;
    attributes.visible_on_all_workspaces = true;
    attributes.visible = true;
    attributes.picture_key = note_picture_key(note, now_ms);
    return attributes;
}

Status store_placements(App app, const std::vector<Placement>& placements)
{
    if (placements.empty())
        return {};
    return change_placements(app.state, [&](StickyStore& store) -> Status {
        for (const auto& [id, place] : placements) {
            auto placed = set_note_placement(store, {id, double(place.x), double(place.y), double(place.width),
                                                     double(place.height)});
            if (!placed)
                return fail(placed.error());
        }
        return {};
    });
}

// Moves the window into reach when it is out of it; gives the new place to store, if any.
Result<std::optional<Placement>> bring_into_reach(shell::Window& window, std::string_view id,
                                                  const std::vector<shell::Rectangle>& work_areas)
{
    auto now = window.placement();
    if (!now)
        return fail(now.error());
    const auto place = keep_in_reach(*now, work_areas);
    if (place == *now)
        return std::nullopt;
    if (auto moved = window.set_placement(place); !moved)
        return fail(moved.error());
    return Placement{std::string(id), place};
}

}

std::string note_picture_key(const Note& note, std::int64_t now_ms)
{
    // The page takes a reminder as due when it is at or before the time it loads.
    const bool due = note.reminder_at && *note.reminder_at <= now_ms;
    return shell::encode_picture_key({note.content, note.color, note.pinned, note.reminder_at, due});
}

void emit_note_updated(App app, const Note& note)
{
    (void)app.shell.emit_to_all(note_updated_event, encode_note_compact(note));
    if (auto window = app.shell.find_window(window_label(note.id)))
        (void)window->set_picture_key(note_picture_key(note, app.clock.now_ms()));
}

Status show_note_window(App app, const Note& note, shell::Focus focus)
{
    if (auto window = app.shell.find_window(window_label(note.id))) {
        // The window keeps the place and size the user gave it, unless the monitors changed while it
        // was away; the stored ones are not applied again.
        auto moved = bring_into_reach(*window, note.id, app.shell.work_areas());
        if (!moved)
            return fail(moved.error());
        // The level first: a window raised while it is still kept below rises only among the windows
        // below, and stays under the one the user was in.
        if (auto levelled = restore_note_window_level(window, note.pinned); !levelled)
            return levelled;
        if (auto shown = window->show(focus); !shown)
            return shown;
        emit_note_updated(app, note);
        // Stored last: a note that cannot be written is still shown where it can be reached.
        if (*moved)
            return store_placements(app, {**moved});
        return {};
    }

    // Bounded first: the file may hold any number.
    const auto stored = bounded_rectangle(note.x, note.y, note.width, note.height);
    const auto place = keep_in_reach(stored, app.shell.work_areas());
    // A new page asks for its note itself once loaded, and the attributes already give the level.
    auto built = app.shell.build_window(note_window_attributes(note, place, app.clock.now_ms(), focus));
    if (!built)
        return fail(built.error());
    // Asked again as for a window shown again: a window the shell cannot keep on every workspace
    // is no note window, and hears no events.
    if (auto sticky = (*built)->set_visible_on_all_workspaces(true); !sticky)
        return sticky;
    install_note_window_events(app, **built);
    if (place != stored)
        return store_placements(app, {{note.id, place}});
    return {};
}

void open_note_windows_unasked(App app, std::vector<std::string> ids)
{
    if (ids.empty())
        return;
    app.shell.run_when_idle([app, ids = std::move(ids)]() mutable {
        const auto batch_end = ids.begin() + std::min(ids.size(), note_windows_per_batch);
        // As the notes are now: one hidden or deleted since it was asked for stays so.
        auto notes = with_loaded_store(app.state, [&](StickyStore& store) -> Result<std::vector<Note>> {
            std::vector<Note> open;
            for (auto id = ids.begin(); id != batch_end; ++id)
                if (auto note = get_note(store, *id); note && is_open(*note))
                    open.push_back(std::move(*note));
            return open;
        });
        for (const Note& note : notes.value_or(std::vector<Note>{}))
            if (auto shown = show_note_window(app, note, shell::Focus::leave); !shown)
                std::cerr << "pellora: " << shown.error() << '\n';
        ids.erase(ids.begin(), batch_end);
        open_note_windows_unasked(app, std::move(ids));
    });
}

std::vector<NoteChange> changes_to(const std::vector<Note>& notes)
{
    std::vector<NoteChange> changes;
    changes.reserve(notes.size());
    for (const Note& note : notes)
        changes.push_back(NoteChange::to(note));
    return changes;
}

WindowFollows how_window_follows(const NoteChange& change, ChangedBy by, bool has_window)
{
    if (!change.now || !is_open(*change.now))
        return has_window ? WindowFollows::hides : WindowFollows::stays;
    const auto told = change.pin_changed ? WindowFollows::is_levelled_and_told : WindowFollows::is_told;
    switch (by) {
    case ChangedBy::its_page:
        return has_window ? told : WindowFollows::stays;
    case ChangedBy::the_person:
    case ChangedBy::a_reminder:
        return WindowFollows::shows;
    case ChangedBy::another_computer:
        return has_window && change.was_open ? told : WindowFollows::shows_when_idle;
    }
    return WindowFollows::stays;
}

Status follow_note_changes(App app, const std::vector<NoteChange>& changes, ChangedBy by)
{
    const bool asked = by == ChangedBy::its_page || by == ChangedBy::the_person;
    std::vector<std::string> when_idle;
    for (const NoteChange& change : changes) {
        auto window = app.shell.find_window(window_label(change.id));
        Status followed;
        switch (how_window_follows(change, by, window != nullptr)) {
        case WindowFollows::stays:
            break;
        case WindowFollows::hides:
            (void)window->hide();
            break;
        case WindowFollows::shows:
            followed = show_note_window(app, *change.now, asked ? shell::Focus::take : shell::Focus::leave);
            break;
        case WindowFollows::shows_when_idle:
            when_idle.emplace_back(change.id);
            break;
        case WindowFollows::is_levelled_and_told:
            followed = restore_note_window_level(window, change.now->pinned);
            if (followed)
                emit_note_updated(app, *change.now);
            break;
        case WindowFollows::is_told:
            emit_note_updated(app, *change.now);
            break;
        }
        if (followed)
            continue;
        if (asked)
            return followed;
        std::cerr << "pellora: " << followed.error() << '\n';
    }
    open_note_windows_unasked(app, std::move(when_idle));
    return {};
}

void keep_open_notes_in_reach(App app)
{
    app.shell.on_work_areas_changed([app] {
        auto open = with_loaded_store(app.state, [](StickyStore& store) -> Result<std::vector<std::string>> {
            std::vector<std::string> ids;
            for (const Note& note : store.notes)
                if (is_open(note))
                    ids.push_back(note.id);
            return ids;
        });
        if (!open)
            return;
        const auto work_areas = app.shell.work_areas();
        std::vector<Placement> moved;
        for (const auto& id : *open) {
            auto window = app.shell.find_window(window_label(id));
            if (!window)
                continue;
            // A window that cannot be moved stays where it is; the others still come back.
            if (auto place = bring_into_reach(*window, id, work_areas); place && *place)
                moved.push_back(std::move(**place));
        }
        (void)store_placements(app, moved);
    });
}

Result<Note> create_note_from_app(App app)
{
    auto created = change_loaded_store(app.state, [&](StickyStore& store) -> Result<Note> {
        return create_note(store, app.clock);
    });
    if (!created)
        return created;
    if (auto shown = follow_note_changes(app, {NoteChange::to(*created)}, ChangedBy::the_person); !shown)
        return fail(shown.error());
    return created;
}

Result<Note> update_note_from_app(App app, const NoteUpdate& update)
{
    std::optional<Note> before;
    auto after = change_loaded_store(app.state, [&](StickyStore& store) -> Result<Note> {
        if (const Note* note = find_note(store, update.id))
            before = *note;
        return update_note(store, update, app.clock);
    });
    if (!after)
        return after;
    if (auto followed = follow_note_changes(app, {NoteChange::between(*before, *after)}, ChangedBy::its_page);
        !followed)
        return fail(followed.error());
    return after;
}

Status hide_note_from_app(App app, std::string_view id)
{
    if (auto hidden = update_note_from_app(app, NoteUpdate{.id = std::string(id), .hidden = true}); !hidden)
        return fail(hidden.error());
    return {};
}

void install_note_window_events(App app, shell::Window& window)
{
    window.on_window_event([app, label = window.label()](shell::WindowEvent event) {
        switch (event) {
        case shell::WindowEvent::focus_gained:
            (void)restore_note_window_from_store(app, label);
            break;
        case shell::WindowEvent::focus_lost:
            (void)send_unpinned_note_windows_to_back(app);
            break;
        case shell::WindowEvent::close_requested:
            // Closed from the window manager, the note is put away as its hide button does.
            (void)hide_note_from_app(app, std::string_view(label).substr(label_prefix.size()));
            break;
        case shell::WindowEvent::rested:
            app.journal.note_rested(std::string_view(label).substr(label_prefix.size()));
            break;
        }
    });
}

Status restore_note_window_from_store(App app, std::string_view label)
{
    if (!label.starts_with(label_prefix))
        return {};
    const auto id = label.substr(label_prefix.size());

    // The stored flag decides, even when the window's page holds an older copy of the note.
    auto note = with_loaded_store(app.state, [&](StickyStore& store) { return get_note(store, id); });
    if (!note)
        return fail(note.error());
    if (auto window = app.shell.find_window(label))
        return restore_note_window_level(window, note->pinned);
    return {};
}

}
