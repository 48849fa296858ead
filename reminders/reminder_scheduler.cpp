/*
 * Finds due reminders among the loaded notes, records them as delivered in one store change, and
 * then notifies from copies of those notes. A detached thread repeats this check after each pause.
 * Recording comes before notifying, so a failed write shows nothing, and a notification that fails
 * is not repeated.
 */
#include "reminders/reminder_scheduler.h"

#include "reminders/reminder_text.h"
#include "core/app_state.h"
#include "windows/note_windows.h"

#include <algorithm>
#include <iostream>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace pellora {

namespace {

// A reminder counts as delivered when it fired at or after its set time. One set for 1000 and
// fired at 1010 is done; moved to 2000 it is due again from 2000 on, since 1010 is earlier.
bool is_due(const Note& note, std::int64_t now)
{
    return may_be_revealed(note) && note.reminder_at && *note.reminder_at <= now &&
           (!note.reminder_fired_at || *note.reminder_fired_at < *note.reminder_at);
}

// Marks the due notes delivered and writes the file; gives copies of them in store order. Nothing is
// written when none is due. A failed write leaves them pending, so the next check tries again.
Result<std::vector<Note>> mark_due_reminders_delivered(StickyStore& store, Intake& intake, std::int64_t now)
{
    const auto due = [now](const Note& note) { return is_due(note, now); };
    if (std::ranges::none_of(store.notes, due))
        return std::vector<Note>{};
    return change_store(store, intake, [&](StickyStore& changing) -> Result<std::vector<Note>> {
        std::vector<Note> delivered;
        for (Note& note : changing.notes) {
            if (!due(note))
                continue;
            note.hidden = false;
            note.reminder_fired_at = now;
            note.updated_at = now;
            // Copied after the fields are set, so that delivery sees the note revealed and marked.
            delivered.push_back(note);
        }
        return delivered;
    });
}

void deliver_reminder(App app, const Note& note)
{
    // Notified even when its window cannot follow, which says so itself.
    (void)follow_note_changes(app, {NoteChange::to(note)}, ChangedBy::a_reminder);
    if (shell::WindowPtr window = app.shell.find_window(window_label(note.id)))
        (void)window->withdraw_user_attention();
    (void)app.shell.show_notification({"Pellora", "Reminder: " + reminder_excerpt(note.content)});
}

// The pause comes first, so the first check runs one interval after the start. A failed check is
// only reported, and the loop goes on.
void run_reminder_loop(App app, const ReminderPause& pause)
{
    while (pause()) {
        if (auto checked = check_due_reminders(app); !checked)
            std::cerr << "reminder check failed: " + checked.error() + "\n" << std::flush;
    }
}

}

Status check_due_reminders(App app)
{
    auto delivered = with_loaded_store(app.state, [&app](StickyStore& store, Intake& intake) {
        return mark_due_reminders_delivered(store, intake, app.clock.now_ms());
    });
    if (!delivered)
        return fail(delivered.error());
    for (const Note& note : *delivered)
        deliver_reminder(app, note);
    return {};
}

Status start_reminder_loop(App app)
{
    return start_reminder_loop(app, [] {
        std::this_thread::sleep_for(reminder_check_interval);
        return true;
    });
}

Status start_reminder_loop(App app, ReminderPause pause)
{
    try {
        // The thread gets its own copy of `app` and takes over `pause`, because this function
        // returns while the loop still runs.
        std::thread(run_reminder_loop, app, std::move(pause)).detach();
    } catch (const std::system_error& error) {
        return fail(std::string("The reminder thread could not start: ") + error.what());
    }
    return {};
}

}
