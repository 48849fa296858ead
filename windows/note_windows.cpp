#include "windows/note_windows.h"

#include "windows/layering.h"
#include "core/app_state.h"

namespace pellora {

namespace {

constexpr std::string_view label_prefix = "note-";

shell::WindowAttributes note_window_attributes(const Note& note)
{
    shell::WindowAttributes attributes;
    attributes.page = "index.html";
    attributes.label = window_label(note.id);
    attributes.title = "Pellora";
    attributes.x = note.x;
    attributes.y = note.y;
    attributes.width = note.width;
    attributes.height = note.height;
    attributes.min_width = 240;
    attributes.min_height = 180;
    attributes.resizable = true;
    attributes.decorations = false;
    attributes.transparent = true;
    attributes.shadow = true;
    attributes.always_on_top = note.pinned;
    attributes.always_on_bottom = false;
    attributes.focused = true;
    attributes.visible_on_all_workspaces = true;
    attributes.accepts_first_mouse = true;
    attributes.visible = true;
    return attributes;
}

}

void emit_note_updated(shell::Shell& shell, const Note& note)
{
    (void)shell.emit_to_all(note_updated_event, encode_note_compact(note));
}

Status show_note_window(App app, const Note& note)
{
    if (auto window = app.shell.find_window(window_label(note.id))) {
        // The window keeps the place and size the user gave it; the stored ones are not applied again.
        if (auto shown = window->show(); !shown)
            return shown;
        if (auto levelled = restore_note_window_level(app.shell, window, note.pinned); !levelled)
            return levelled;
        emit_note_updated(app.shell, note);
        return {};
    }

    // A new page asks for its note itself once loaded, and the attributes already give the level.
    auto built = app.shell.build_window(note_window_attributes(note));
    if (!built)
        return fail(built.error());
    if (auto enabled = enable_note_workspace_visibility(app.shell, *built); !enabled)
        return enabled;
    install_note_window_events(app, **built);
    return {};
}

Result<Note> create_note_from_app(App app)
{
    auto created = with_loaded_store(app.state, [&](StickyStore& store) -> Result<Note> {
        Note note = create_note(store, app.clock);
        if (auto written = persist(store); !written)
            return fail(written.error());
        return note;
    });
    if (!created)
        return created;
    if (auto shown = show_note_window(app, *created); !shown)
        return fail(shown.error());
    return created;
}

Status hide_note_from_app(App app, std::string_view id)
{
    auto hidden = with_loaded_store(app.state, [&](StickyStore& store) -> Status {
        auto changed = update_note(store, NoteUpdate{.id = std::string(id), .hidden = true}, app.clock);
        if (!changed)
            return fail(changed.error());
        return persist(store);
    });
    if (!hidden)
        return hidden;
    if (auto window = app.shell.find_window(window_label(id)))
        (void)window->hide();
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
        return restore_note_window_level(app.shell, window, note->pinned);
    return {};
}

}
