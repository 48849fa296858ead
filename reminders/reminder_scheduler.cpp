#include "reminders/reminder_scheduler.h"

#include "reminders/reminder_text.h"
#include "core/app_state.h"
#include "windows/note_windows.h"

#include <iostream>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace pellora {

namespace {

bool is_due(const Note& note, std::int64_t now)
{
    return !note.completed && note.reminder_at && *note.reminder_at <= now &&
           (!note.reminder_fired_at || *note.reminder_fired_at < *note.reminder_at);
}

// Marks the due notes delivered and writes the file; gives copies of them in store order.
Result<std::vector<Note>> mark_due_reminders_delivered(StickyStore& store, std::int64_t now)
{
    std::vector<std::pair<std::size_t, Note>> before;
    std::vector<Note> delivered;
    for (std::size_t index = 0; index < store.notes.size(); ++index) {
        Note& note = store.notes[index];
        if (!is_due(note, now))
            continue;
        before.emplace_back(index, note);
        note.hidden = false;
        note.reminder_fired_at = now;
        note.updated_at = now;
        delivered.push_back(note);
    }
    if (delivered.empty())
        return delivered;
    if (auto written = persist(store); !written) {
        // Nobody will see these reminders now, so nothing may record them as delivered: a later
        // write by any caller would. Put the notes back and let the next check try again.
        for (auto& [index, note] : before)
            store.notes[index] = std::move(note);
        return fail(written.error());
    }
    return delivered;
}

void deliver_reminder(App app, const Note& note)
{
    (void)show_note_window(app, note);
    if (shell::WindowPtr window = app.shell.find_window(window_label(note.id))) {
        emit_note_updated(app, note);
        (void)window->request_user_attention(std::nullopt);
    }
    (void)app.shell.show_notification({"Pellora", "Reminder: " + reminder_excerpt(note.content)});
}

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
    auto delivered = with_loaded_store(app.state, [&app](StickyStore& store) {
        return mark_due_reminders_delivered(store, app.clock.now_ms());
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
        std::thread(run_reminder_loop, app, std::move(pause)).detach();
    } catch (const std::system_error& error) {
        return fail(std::string("The reminder thread could not start: ") + error.what());
    }
    return {};
}

}
