#pragma once

#include "windows/app.h"
#include "core/result.h"

namespace pellora {

// Brings the program to its working state once the event loop runs: tray, shortcut, store, windows,
// the first reminder check and the reminder thread.
[[nodiscard]] Status start_up(App app);

// Answers the command line, or configures the platform application and runs it; gives the process
// exit status.
[[nodiscard]] int run(int argc, char** argv);

}
