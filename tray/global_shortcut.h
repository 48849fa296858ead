#pragma once

#include "windows/app.h"
#include "core/result.h"
#include "shell/shell.h"

namespace pellora {

// The tray menu shows the same combination beside its New Note entry.
inline constexpr const char* new_note_shortcut = "CommandOrControl+Shift+N";

[[nodiscard]] Status register_shortcuts(App app);

// Pressed makes a note; released does nothing.
void handle_new_note_shortcut(App app, shell::KeyState state);

}
