#pragma once

#include "windows/app.h"
#include "core/result.h"

#include <chrono>
#include <functional>

namespace pellora {

inline constexpr std::chrono::seconds reminder_check_interval{15};

// One pass: marks every due reminder delivered, writes the file once, then shows, tells and notifies.
// When the write fails the notes are put back as they were, so the next check delivers them.
[[nodiscard]] Status check_due_reminders(App app);

// Waits between two checks of the loop; false ends the loop, which only tests ask for.
using ReminderPause = std::function<bool()>;

// A detached thread that checks every 15 seconds until the process ends.
[[nodiscard]] Status start_reminder_loop(App app);
[[nodiscard]] Status start_reminder_loop(App app, ReminderPause pause);

}
