#pragma once

#include "windows/app.h"
#include "core/result.h"

#include <filesystem>

namespace pellora {

// The folder notes.json is in now; empty while the store is not loaded.
[[nodiscard]] std::filesystem::path current_notes_folder(App app);

// Moves notes.json into the folder and uses it from then on (core/sync/notes_folder.h), under the store's
// lock; then the windows of the notes that the folder's own notes.json brought or changed follow. A
// failure reads "没有移动便签：" and why; the notes stay where they were.
[[nodiscard]] Status move_notes_folder(App app, const std::filesystem::path& folder);

}
