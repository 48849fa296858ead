#pragma once

#include "windows/app.h"
#include "core/result.h"

namespace pellora {

// Both change the flags and write the file before any window is touched; completed notes are left out.
[[nodiscard]] Status show_all_notes(App app);
[[nodiscard]] Status hide_all_notes(App app);

}
