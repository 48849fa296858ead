/*
 * Lays window places kept in a file of this computer's own over the store's notes, and writes them
 * back from those notes. keep_placements_in must run first, since it sets the path that
 * write_local_placements writes to.
 */
#include "core/sync/local_placements.h"

#include "core/file_io.h"

#include <nlohmann/json.hpp>

#include <unordered_map>

namespace pellora {

namespace {

using nlohmann::json;

Result<std::unordered_map<std::string, WindowMetrics>> read_placements(const std::filesystem::path& file)
{
    auto bytes = read_file_if_present(file);
    if (!bytes)
        return fail(std::move(bytes.error()));
    if (!*bytes)
        return std::unordered_map<std::string, WindowMetrics>{};
    // With exceptions off, malformed JSON yields a discarded value, which is_object() turns away.
    const auto document = json::parse(**bytes, nullptr, false);
    if (!document.is_object() || !document.contains("placements") || !document["placements"].is_array())
        return fail(file.string() + " holds no places of windows");
    std::unordered_map<std::string, WindowMetrics> places;
    for (const json& entry : document["placements"]) {
        auto place = decode_window_metrics(entry);
        if (!place)
            return fail(file.string() + ": " + place.error());
        // Of two entries with one id, the later wins.
        places.insert_or_assign(place->id, std::move(*place));
    }
    return places;
}

}

Status keep_placements_in(StickyStore& store, const std::filesystem::path& file)
{
    // Set before reading, so that later writes go to this file even when reading it fails.
    store.file.placements_path = file;
    auto places = read_placements(file);
    if (!places)
        return fail(std::move(places.error()));
    for (Note& note : store.notes) {
        // A note without an entry keeps the place it has.
        if (const auto found = places->find(note.id); found != places->end()) {
            note.x = found->second.x;
            note.y = found->second.y;
            note.width = found->second.width;
            note.height = found->second.height;
        }
    }
    return {};
}

Status write_local_placements(const StickyStore& store)
{
    json entries = json::array();
    // Built from the notes alone, so entries whose note is gone drop out.
    for (const Note& note : store.notes)
        entries.push_back({{"id", note.id}, {"x", note.x}, {"y", note.y}, {"width", note.width}, {"height", note.height}});
    return write_file_atomically(store.file.placements_path, json{{"placements", std::move(entries)}}.dump());
}

}
