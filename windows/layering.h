#pragma once

#include "windows/app.h"
#include "core/result.h"
#include "shell/shell.h"

namespace pellora {

// Floating when pinned, the normal level otherwise; then on every workspace again, which the note
// window follows by itself.
[[nodiscard]] Status restore_note_window_level(const shell::WindowPtr& window, bool pinned);

// Every unpinned note window, hidden ones included, goes to the bottom level.
[[nodiscard]] Status send_unpinned_note_windows_to_back(App app);

}
