#pragma once

#include "core/note.h"
#include "core/note_merge.h"
#include "core/result.h"
#include "core/store.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace pellora {

// Notes that reach the data folder from other computers, through a folder that a sync tool keeps in
// step: notes.json replaced under us, and the copies a sync tool leaves beside it when both computers
// changed the file at once.

// What reading notes.json found.
enum class Arrival {
    // What was last read or written here, or no file at all.
    none,
    // Another computer's notes, merged into the store.
    merged,
    // Bytes that are no notes document: kept beside the file, and the store goes on as it was.
    undecodable,
};

// The base of each note of `theirs` when merging it into `ours`: the note as in the file last read
// here or in one of those last written here before `unseen` (a file written here that theirs was
// changed apart from, as a sync tool's conflict tells; empty: none), when theirs is that state still
// (its window's place and its time aside, which a move changes), else the newest that theirs is not
// older than; otherwise its newest earlier state in the store's versions at or before theirs was changed,
// its other members those of the older side (so that they are decided by time); otherwise none.
[[nodiscard]] BaseLookup arrival_base(const StickyStore& store, const StoreFile& theirs, std::string_view unseen);

// Merges another computer's notes into the store, as they arrived in the file or a conflict copy:
// the store takes the merged notes and records in `arrived` what changed here. Writes nothing.
void merge_arrived(StickyStore& store, const StoreFile& theirs, std::string_view unseen);

// Reads notes.json and, when it holds anything but what was last read or written here, takes it in:
// merged into the store (as changed apart from a write of ours that a conflict copy beside it holds), or kept aside when it does not decode. Either way the file found becomes the
// one the next write replaces. Fails, changing nothing, when the file cannot be read.
[[nodiscard]] Result<Arrival> take_arrival(StickyStore& store);

// Whether reading found another computer's notes and merged them.
[[nodiscard]] inline bool arrived(const Result<Arrival>& taken)
{
    return taken && *taken == Arrival::merged;
}

// Writes the file when the notes differ from what it holds (after a merge, what arrived), apart from
// where windows are when this computer keeps those in its own file.
[[nodiscard]] Status write_if_changed(StickyStore& store);

// Whether these are the bytes of one of the files last written here.
[[nodiscard]] bool written_here(const StickyStore& store, std::string_view bytes);

// Whether the name is that of a conflict copy of notes.json left by a sync tool: Syncthing's
// "notes.sync-conflict-YYYYMMDD-HHMMSS-XXXXXXX.json", Nextcloud's "notes (conflicted copy YYYY-MM-DD
// HHMMSS).json", Dropbox's "notes (Someone's conflicted copy YYYY-MM-DD).json".
[[nodiscard]] bool is_conflict_copy(std::string_view file_name);

// The conflict copies of notes.json in the folder, oldest name first; none when it cannot be read.
[[nodiscard]] std::vector<std::filesystem::path> conflict_copies(const std::filesystem::path& folder);

}
