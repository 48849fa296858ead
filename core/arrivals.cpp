#include "core/arrivals.h"

#include "core/file_io.h"

#include <algorithm>
#include <regex>
#include <unordered_map>

namespace pellora {

namespace {

const Note* find_in(const std::vector<Note>& notes, std::string_view id)
{
    const auto found = std::ranges::find(notes, id, &Note::id);
    return found == notes.end() ? nullptr : &*found;
}

// A window's new place moves a note's time on without any change the person made to it.
bool same_apart_from_placement_and_time(Note a, const Note& b)
{
    a.updated_at = b.updated_at;
    return same_apart_from_placement(a, b);
}

}

BaseLookup arrival_base(const StickyStore& store, const StoreFile& theirs, std::string_view unseen)
{
    // The files written here are searched note by note, only for the notes that changed.
    std::vector<std::string_view> written;
    for (const auto& bytes : store.recent_writes) {
        if (bytes == unseen)
            break;
        written.push_back(bytes);
    }
    return [&store, &theirs, written = std::move(written)](std::string_view id) -> std::optional<Note> {
        const Note* their = find_in(theirs.notes, id);
        if (!their)
            return std::nullopt;
        std::vector<Note> states;
        if (const Note* read = find_in(store.last_read.notes, id))
            states.push_back(*read);
        for (const auto bytes : written)
            if (auto state = find_written_note(bytes, id))
                states.push_back(std::move(*state));
        for (const Note& state : states)
            if (same_apart_from_placement_and_time(state, *their))
                return state;
        // Changed there since a state both saw: the newest of those that theirs is not older than.
        const Note* base = nullptr;
        for (const Note& state : states)
            if (state.updated_at <= their->updated_at && (!base || state.updated_at > base->updated_at))
                base = &state;
        if (base)
            return *base;
        if (!store.versions)
            return std::nullopt;
        auto version = store.versions(id, their->updated_at);
        const Note* our = find_in(store.notes, id);
        if (!version || !our)
            return std::nullopt;
        Note older = our->updated_at <= their->updated_at ? *our : *their;
        older.content = std::move(version->content);
        older.color = std::move(version->color);
        older.completed = version->completed;
        return older;
    };
}

void merge_arrived(StickyStore& store, const StoreFile& theirs, std::string_view unseen)
{
    std::unordered_map<std::string_view, bool> was_open;
    for (const Note& note : store.notes)
        was_open.emplace(note.id, is_open(note));
    auto merged = merge_stores({store.notes, store.tombstones}, theirs, arrival_base(store, theirs, unseen));
    for (auto& event : merged.events) {
        const auto found = was_open.find(event.note_id);
        const bool open = found != was_open.end() && found->second;
        store.arrived.push_back({std::move(event), open});
    }
    store.notes = std::move(merged.file.notes);
    store.tombstones = std::move(merged.file.tombstones);
    ++store.writes;
}

Result<Arrival> take_arrival(StickyStore& store)
{
    // A store kept in memory alone has no file to arrive in.
    if (store.path.empty())
        return Arrival::none;
    // Where the writes go: through a link, its target as found at load, never what the link names now.
    const auto& written = store.link_target.empty() ? store.path : store.link_target;
    auto found = find_regular_file(written);
    if (!found)
        return fail("notes.json at " + found.error());
    if (!*found)
        return Arrival::none;
    const auto& [file, identity] = **found;
    auto bytes = read_file(file, {.expected = identity});
    if (!bytes)
        return fail(std::move(bytes.error()));
    if (*bytes == store.known_bytes) {
        // The same notes put in place anew (a sync tool settling a conflict renames its copy in): that
        // file is the one the next write replaces, or every write would fail for a file it knows.
        store.file = identity;
        return Arrival::none;
    }

    Result<StoreFile> decoded = is_valid_utf8(*bytes) ? decode_store_file(*bytes) : fail("not valid UTF-8");
    if (!decoded) {
        if (auto kept = keep_undecodable(written, *bytes, decoded.error()); !kept)
            return fail(std::move(kept.error()));
    } else {
        // The sync tool keeps our write aside as a conflict copy when theirs was changed apart from it.
        std::string unseen;
        for (const auto& copy : conflict_copies(written.parent_path())) {
            auto copied = read_file(copy, {.follow_link = false});
            const auto at = copied ? std::ranges::find(store.recent_writes, *copied) : store.recent_writes.end();
            if (at != store.recent_writes.end() && (unseen.empty() || at < std::ranges::find(store.recent_writes, unseen)))
                unseen = *at;
        }
        merge_arrived(store, *decoded, unseen);
        store.last_read = std::move(*decoded);
    }
    // Either way that file is the one the next write replaces: a good one goes back in its place.
    store.file = identity;
    store.known_bytes = std::move(*bytes);
    return decoded ? Arrival::merged : Arrival::undecodable;
}

Status write_if_changed(StickyStore& store)
{
    if (encode_store_file(store.notes, store.tombstones) == store.known_bytes)
        return {};
    // Places kept on this computer alone are no difference: written back, each computer's own places
    // would make the other write again, for ever.
    if (!store.placements_path.empty()) {
        const auto there = decode_store_file(store.known_bytes);
        if (there && there->tombstones == store.tombstones
            && std::ranges::equal(store.notes, there->notes, same_apart_from_placement))
            return {};
    }
    return persist(store);
}

bool written_here(const StickyStore& store, std::string_view bytes)
{
    return std::ranges::find(store.recent_writes, bytes) != store.recent_writes.end();
}

bool is_conflict_copy(std::string_view file_name)
{
    static const std::regex names(R"(notes\.sync-conflict-\d{8}-\d{6}-[0-9A-Z]{7}\.json)"
                                  R"(|notes \((.+'s )?conflicted copy [^()]*\d{4}-\d{2}-\d{2}[^()]*\)( \(\d+\))?\.json)");
    return std::regex_match(file_name.begin(), file_name.end(), names);
}

std::vector<std::filesystem::path> conflict_copies(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> copies;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (is_conflict_copy(entry.path().filename().string()))
            copies.push_back(entry.path());
    }
    std::ranges::sort(copies);
    return copies;
}

}
