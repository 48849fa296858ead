#pragma once

#include "core/app_state.h"
#include "core/clock.h"
#include "shell/shell.h"

namespace pellora {

// The application handle every operation above the store receives: the platform, the shared state
// and the clock. Copies refer to the same objects.
struct App {
    shell::Shell& shell;
    AppState& state;
    const Clock& clock;
};

inline std::string window_label(std::string_view note_id)
{
    return "note-" + std::string(note_id);
}

}
