#pragma once

#include "windows/app.h"
#include "core/result.h"
#include "shell/shell.h"

namespace pellora {

// Floating when pinned, the normal level otherwise; then the workspace behaviour again.
[[nodiscard]] Status restore_note_window_level(shell::Shell& shell, const shell::WindowPtr& window, bool pinned);

// Every unpinned note window, hidden ones included, goes to the bottom level.
[[nodiscard]] Status send_unpinned_note_windows_to_back(App app);

// On every workspace, then the native helpers on the main thread.
[[nodiscard]] Status enable_note_workspace_visibility(shell::Shell& shell, const shell::WindowPtr& window);

}
