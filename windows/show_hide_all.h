#pragma once

#include "windows/app.h"
#include "core/result.h"

namespace pellora {

// Both change the flags and write the file before any window is touched; completed notes are left out.
[[nodiscard]] Status show_all_notes(App app);
[[nodiscard]] Status hide_all_notes(App app);

// Brings the windows of the open notes to the front, or shows all notes when none is open: what
// launching the program again does, so that its launcher always shows the notes.
[[nodiscard]] Status show_notes(App app);

}
