#include "core/arrivals.h"

#include "core/file_io.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <regex>
#include <string>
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

// Whether their text carries what a state of ours changed since the file last read from there:
// typed on from it, or merged with it into nothing more than theirs.
bool carries(const Note& their, const Note& ours, const Note* read)
{
    if (their.content.starts_with(ours.content))
        return true;
    const auto base = read ? std::optional<std::string_view>(read->content) : std::nullopt;
    return merge_note_text(base, their.content, ours.content) == their.content;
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
    // A conflict says the sync tool did not deliver that write, and so perhaps none before it either
    // (a folder paused while several were made): one of those is a base only where theirs carries it.
    const bool delivery_in_doubt = !unseen.empty();
    return [&store, &theirs, written = std::move(written), delivery_in_doubt](std::string_view id) -> std::optional<Note> {
        const Note* their = find_in(theirs.notes, id);
        // Gone there: the state it was deleted from is, at the latest, the one last read from there, so
        // that a change made here since outlives the deletion whatever time it carries.
        if (!their) {
            const Note* read = find_in(store.last_read.notes, id);
            return read ? std::optional(*read) : std::nullopt;
        }
        std::vector<Note> states;
        const Note* read = find_in(store.last_read.notes, id);
        if (read)
            states.push_back(*read);
        for (const auto bytes : written)
            if (auto state = find_written_note(bytes, id); state && (!delivery_in_doubt || carries(*their, *state, read)))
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

namespace {

std::int64_t latest_time(std::int64_t now)
{
    return now > std::numeric_limits<std::int64_t>::max() - clock_allowance_ms ? std::numeric_limits<std::int64_t>::max()
                                                                             : now + clock_allowance_ms;
}

void bound_times(StoreFile& file, std::int64_t now)
{
    const auto bound = [latest = latest_time(now)](std::int64_t& time) { time = std::min(time, latest); };
    for (Note& note : file.notes) {
        bound(note.created_at);
        bound(note.updated_at);
        if (note.deleted_at)
            bound(*note.deleted_at);
        if (note.reminder_fired_at)
            bound(*note.reminder_fired_at);
    }
    for (Tombstone& tombstone : file.tombstones)
        bound(tombstone.deleted_at);
}

// Past the limits a person never meets: why, or nothing.
std::optional<std::string> past_limits(const StoreFile& file)
{
    if (file.notes.size() + file.tombstones.size() > max_arrival_notes)
        return "more than " + std::to_string(max_arrival_notes) + " notes";
    for (const Note& note : file.notes)
        if (note.content.size() > max_note_text_bytes)
            return "a note of more than " + std::to_string(max_note_text_bytes) + " bytes";
    return std::nullopt;
}

}

StoreFile bounded_arrival(StoreFile theirs, std::int64_t now)
{
    bound_times(theirs, now);
    std::vector<Note> notes;
    std::unordered_map<std::string, std::size_t> at;
    for (Note& note : theirs.notes) {
        const auto [found, first] = at.try_emplace(note.id, notes.size());
        if (first)
            notes.push_back(std::move(note));
        else if (note.updated_at > notes[found->second].updated_at)
            notes[found->second] = std::move(note);
    }
    theirs.notes = std::move(notes);
    return theirs;
}

void merge_arrived(StickyStore& store, const StoreFile& arrived, std::string_view unseen, const Clock& clock)
{
    const std::int64_t now = clock.now_ms();
    const StoreFile theirs = bounded_arrival(arrived, now);
    // Times taken in before they were bounded are bounded too, or each merge would send them on again.
    StoreFile ours{store.notes, store.tombstones};
    bound_times(ours, now);

    std::unordered_map<std::string_view, const Note*> before;
    for (const Note& note : store.notes)
        before.emplace(note.id, &note);
    auto merged = merge_stores(ours, theirs, arrival_base(store, theirs, unseen));
    // A deletion from a clock far behind, or from long ago, still leaves this computer its 30 days to
    // take the note back; a deletion made a moment ago elsewhere keeps its time, so both write alike.
    for (Note& note : merged.file.notes) {
        const auto was = before.find(note.id);
        const bool newly_deleted = note.deleted_at && (was == before.end() || !was->second->deleted_at);
        if (newly_deleted && *note.deleted_at < now - clock_allowance_ms)
            note.deleted_at = now;
    }
    for (auto& event : merged.events) {
        const auto was = before.find(event.note_id);
        const bool open = was != before.end() && is_open(*was->second);
        store.arrived.push_back({std::move(event), open});
    }
    store.notes = std::move(merged.file.notes);
    store.tombstones = std::move(merged.file.tombstones);
    ++store.writes;
}

Result<Arrival> take_arrival(StickyStore& store, const Clock& clock)
{
    // A store kept in memory alone has no file to arrive in.
    if (store.path.empty())
        return Arrival::none;
    // Where the writes go: through a link, its target as found at load, never what the link names now.
    const auto& written = notes_file(store);
    auto found = examine_entry(written);
    if (!found)
        return fail("notes.json at " + found.error());
    if (!*found)
        return Arrival::none;
    const Entry& entry = **found;
    const bool too_large = entry.size > max_arrival_bytes;
    // Judged once: refused or kept aside, and then replaced by the next write.
    if ((entry.refused || too_large) && store.file == entry.identity)
        return Arrival::none;
    if (entry.refused) {
        // Read through, a link would hand any file of the user's to whoever made it, and to the sync
        // tool that sends what is here on to them.
        std::cerr << "pellora: " << written.string() << " is " << *entry.refused
                  << "; it is not read, and the notes here are written in its place" << std::endl;
        store.file = entry.identity;
        return Arrival::refused;
    }
    if (too_large) {
        auto kept = copy_to_numbered_file(written, entry.identity, aside_stem(store, "too-large"));
        if (!kept)
            return fail(std::move(kept.error()));
        std::cerr << "pellora: " << written.string() << " is larger than " << max_arrival_bytes
                  << " bytes; it is not taken in, and its bytes are kept in " << kept->string() << std::endl;
        store.file = entry.identity;
        // Known to differ from the notes here, so that they are written back in its place at once.
        store.known_bytes.clear();
        return Arrival::undecodable;
    }
    auto bytes = read_file(written, {.expected = entry.identity, .follow_link = false});
    if (!bytes)
        return fail(std::move(bytes.error()));
    if (*bytes == store.known_bytes) {
        // The same notes put in place anew (a sync tool settling a conflict renames its copy in): that
        // file is the one the next write replaces, or every write would fail for a file it knows.
        store.file = entry.identity;
        return Arrival::none;
    }

    Result<StoreFile> decoded = is_valid_utf8(*bytes) ? decode_store_file(*bytes) : fail("not valid UTF-8");
    if (decoded)
        if (auto past = past_limits(*decoded))
            decoded = fail(std::move(*past));
    if (!decoded) {
        if (auto kept = keep_undecodable(store, *bytes, decoded.error()); !kept)
            return fail(std::move(kept.error()));
    } else {
        // The sync tool keeps our write aside as a conflict copy when theirs was changed apart from it.
        std::string unseen;
        for (const auto& copy : conflict_copies(written.parent_path())) {
            auto copied = read_file(copy, {.follow_link = false, .max_bytes = max_arrival_bytes});
            const auto at = copied ? std::ranges::find(store.recent_writes, *copied) : store.recent_writes.end();
            if (at != store.recent_writes.end() && (unseen.empty() || at < std::ranges::find(store.recent_writes, unseen)))
                unseen = *at;
        }
        merge_arrived(store, *decoded, unseen, clock);
        store.last_read = std::move(*decoded);
    }
    // Either way that file is the one the next write replaces: a good one goes back in its place.
    store.file = entry.identity;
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
