#pragma once

#include "core/result.h"
#include "core/store.h"

#include <filesystem>
#include <string_view>

namespace pellora {

// Where each note's window sits on this computer, kept in the data directory while notes.json is in a
// folder shared with other computers: screens differ between them, and a window moved here is no
// change to the notes, so it neither rewrites the shared file nor gives the other computers anything
// to fetch. {"placements": [{"id", "x", "y", "width", "height"}, ...]}; notes.json still carries the
// places as last written here, for a computer that has none of its own yet.

inline constexpr std::string_view placements_file_name = "placements.json";

// Keeps the store's places in that file from now on, and puts those it holds onto the store's notes.
// No file yet: the places in notes.json stand. A file that cannot be read or decoded says so, and the
// places in notes.json stand too: nothing is lost but where windows were, and the next move writes a
// good file.
[[nodiscard]] Status keep_placements_in(StickyStore& store, const std::filesystem::path& file);

// Writes the places of the store's notes to its placements file.
[[nodiscard]] Status write_local_placements(const StickyStore& store);

}
