#pragma once

// Where notes.json lives: the data directory, unless the person chose another folder (one that a
// sync engine keeps in step between computers). The choice is kept in settings.json in the data
// directory, {"notesFolder": "/absolute/path"}. Only notes.json moves: the instance lock, the history,
// the daily backups and the windows' places (placements.json) stay in the data directory, the
// pictures in the cache directory.

#include "core/note.h"
#include "core/result.h"
#include "core/store.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace pellora {

inline constexpr const char* settings_file_name = "settings.json";

// The folder recorded in the data directory's settings; nothing when none is.
[[nodiscard]] Result<std::optional<std::filesystem::path>> recorded_notes_folder(const std::filesystem::path& data_dir);

// The store from the recorded folder, or from the data directory when none is recorded. A recorded
// folder that is missing fails: an empty store there would be written over nothing, and the notes
// would seem lost until the folder came back.
[[nodiscard]] Result<StickyStore> load_notes(const std::filesystem::path& data_dir);

// Every note of both files: ours in their order, then those only theirs holds. A note both hold is
// the one changed last, ours when they tie. Tombstones of both; a note among the recently deleted that
// the other side has deleted for good goes.
[[nodiscard]] StoreFile unite(const StoreFile& ours, const StoreFile& theirs);

// Moves notes.json into `folder` and uses it from then on: writes the notes there (united with a
// notes.json the folder already holds, which is never written over), records the choice, switches the
// store to it, and only then removes the old file. A failure at any step leaves the old file in use,
// as it was, and nothing new behind, and says why. Gives the notes the folder's file brought or
// changed, for their windows to follow.
[[nodiscard]] Result<std::vector<Note>> move_notes(StickyStore& store, const std::filesystem::path& data_dir,
                                                   const std::filesystem::path& folder);

}
