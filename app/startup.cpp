#include "app/startup.h"

#include "core/app_state.h"
#include "core/sync/notes_folder.h"
#include "core/store.h"
#include "reminders/reminder_scheduler.h"
#include "tray/global_shortcut.h"
#include "tray/tray_menu.h"
#include "windows/arrivals.h"
#include "windows/note_list_actions.h"
#include "windows/note_windows.h"

#include <algorithm>
#include <iostream>
#include <vector>

namespace pellora {

namespace {

// Makes sure at least one note is open, writing the file whenever a note is added or revealed, and
// gives copies of the open notes in store order. When every note is hidden, only the first that may
// be revealed is; when none may be (all completed or deleted), a new one is made.
Result<std::vector<Note>> ensure_open_notes(StickyStore& store, Intake& intake, const Clock& clock)
{
    if (std::ranges::none_of(store.notes, is_open)) {
        auto opened = change_store(store, intake, [&](StickyStore& changing) -> Status {
            auto first = std::ranges::find_if(changing.notes, may_be_revealed);
            if (first == changing.notes.end()) {
                (void)create_note(changing, clock);
            } else {
                first->hidden = false;
                first->updated_at = clock.now_ms();
            }
            return {};
        });
        if (!opened)
            return fail(opened.error());
    }
    std::vector<Note> open;
    std::ranges::copy_if(store.notes, std::back_inserter(open), is_open);
    return open;
}

}

Status start_up(App app)
{
    if (auto accessory = app.shell.set_accessory_activation_policy(); !accessory)
        return accessory;
    if (auto tray = setup_tray(app); !tray)
        return tray;
    if (auto shortcut = register_shortcuts(app); !shortcut)
        std::cerr << "global shortcut unavailable: " << shortcut.error() << '\n';

    auto data_dir = app.shell.app_data_dir();
    if (!data_dir)
        return fail(data_dir.error());
    // The store is shaped here, before anyone else can reach it through the shared state. Its folder
    // may be one the person chose; the history stays in the data directory.
    auto store = load_notes(*data_dir);
    if (!store)
        return fail(store.error());
    // What a write takes in now, a moment after the file was read, is in the notes the windows open.
    Intake at_start;
    // A file that cannot take the purge keeps its expired deletions until a later start.
    if (auto purged = remove_expired_deletions(*store, at_start, app.clock); !purged)
        std::cerr << "expired deletions not removed: " << purged.error() << '\n';
    auto open = ensure_open_notes(*store, at_start, app.clock);
    if (!open)
        return fail(open.error());
    app.journal.start(*data_dir, *store);
    // A note changed on another computer is merged against its earlier states that the history keeps.
    app.state.merge_against([app](std::string_view id, std::int64_t at_or_before_ms) {
        return app.journal.version_at(id, at_or_before_ms);
    });
    {
        auto guard = store_mut(app.state);
        if (!guard)
            return fail(guard.error());
        **guard = std::move(*store);
    }
    // Every write from now on, whichever path made it: the journal keeps what it replaced, the list
    // reads the notes again, and notes a write found arrived from elsewhere reach their windows.
    app.state.on_change([app](const StickyStore& written, std::vector<ArrivedNote> arrived) {
        app.journal.store_written(written);
        app.shell.notes_changed();
        if (!arrived.empty())
            follow_arrivals_found_by_a_write(app, std::move(arrived));
    });
    connect_notes_list(app);

    for (const Note& note : *open) {
        if (auto shown = show_note_window(app, note); !shown)
            return shown;
    }
    keep_open_notes_in_reach(app);
    (void)watch_arrivals(app);
    // Only the periodic checks report their failures.
    (void)check_due_reminders(app);
    return start_reminder_loop(app);
}

}
