#pragma once

#include "core/app.h"
#include "core/result.h"

namespace pellora {

// One pass: marks every due reminder delivered, writes the file once, then shows, tells and notifies.
[[nodiscard]] Status check_due_reminders(App app);

// A detached thread that checks every 15 seconds until the process ends.
[[nodiscard]] Status start_reminder_loop(App app);

}
