#include "core/sync/arrivals.h"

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

BaseLookup arrival_base(const StickyStore& store, const StoreFile& theirs, std::string_view unseen,
                        const VersionLookup& versions)
{
    // The files written here are searched note by note, only for the notes that changed.
    std::vector<std::string_view> written;
    for (const auto& bytes : store.file.recent_writes) {
        if (bytes == unseen)
            break;
        written.push_back(bytes);
    }
    // A conflict says the sync tool did not deliver that write, and so perhaps none before it either
    // (a folder paused while several were made): one of those is a base only where theirs carries it.
    const bool delivery_in_doubt = !unseen.empty();
    return [&store, &theirs, &versions, written = std::move(written),
            delivery_in_doubt](std::string_view id) -> std::optional<Note> {
        const Note* their = find_in(theirs.notes, id);
        // Gone there: the state it was deleted from is, at the latest, the one last read from there, so
        // that a change made here since outlives the deletion whatever time it carries.
        if (!their) {
            const Note* read = find_in(store.file.last_read.notes, id);
            return read ? std::optional(*read) : std::nullopt;
        }
        std::vector<Note> states;
        const Note* read = find_in(store.file.last_read.notes, id);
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
        if (!versions)
            return std::nullopt;
        auto version = versions(id, their->updated_at);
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

void merge_arrived(StickyStore& store, const StoreFile& arrived, std::string_view unseen, Intake& intake,
                   const Clock& clock)
{
    const std::int64_t now = clock.now_ms();
    const StoreFile theirs = bounded_arrival(arrived, now);
    // Times taken in before they were bounded are bounded too, or each merge would send them on again.
    StoreFile ours{store.notes, store.tombstones};
    bound_times(ours, now);

    std::unordered_map<std::string_view, const Note*> before;
    for (const Note& note : store.notes)
        before.emplace(note.id, &note);
    auto merged = merge_stores(ours, theirs, arrival_base(store, theirs, unseen, intake.versions));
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
        const bool known = was != before.end();
        intake.changed.push_back({std::move(event), known && is_open(*was->second), known && was->second->pinned});
    }
    store.notes = std::move(merged.file.notes);
    store.tombstones = std::move(merged.file.tombstones);
    ++store.writes;
}

KnownFile known_file(const StickyStore& store)
{
    const NotesFile& file = store.file;
    return {file.path, file.written(), file.folder(), file.data_dir, file.identity, file.known_bytes, store.writes};
}

bool moved_on(const StickyStore& store, const KnownFile& known)
{
    return store.writes != known.writes || store.file.identity != known.identity;
}

namespace {

// Another computer's notes as they arrived, within the limits.
Result<StoreFile> decode_arrival(const std::string& bytes)
{
    Result<StoreFile> decoded = is_valid_utf8(bytes) ? decode_store_file(bytes) : fail("not valid UTF-8");
    if (decoded)
        if (auto past = past_limits(*decoded))
            return fail(std::move(*past));
    return decoded;
}

Result<NotesFileRead> read_notes_file(const KnownFile& known)
{
    // A store kept in memory alone has no file to arrive in.
    if (known.name.empty())
        return NotesFileRead{};
    // Where the writes go: through a link, its target as found at load, never what the link names now.
    const auto& written = known.written;
    auto found = examine_entry(written);
    if (!found)
        return fail("notes.json at " + found.error());
    if (!*found)
        return NotesFileRead{};
    const Entry& entry = **found;
    const bool too_large = entry.size > max_arrival_bytes;
    // Judged once: refused or kept aside, and then replaced by the next write.
    if ((entry.refused || too_large) && known.identity == entry.identity)
        return NotesFileRead{};
    if (entry.refused) {
        // Read through, a link would hand any file of the user's to whoever made it, and to the sync
        // tool that sends what is here on to them.
        std::cerr << "pellora: " << written.string() << " is " << *entry.refused
                  << "; it is not read, and the notes here are written in its place" << std::endl;
        return NotesFileRead{.arrival = Arrival::refused, .found = entry.identity};
    }
    if (too_large) {
        auto kept = copy_to_numbered_file(written, entry.identity, aside_stem(known.name, known.data_dir, "too-large"));
        if (!kept)
            return fail(std::move(kept.error()));
        std::cerr << "pellora: " << written.string() << " is larger than " << max_arrival_bytes
                  << " bytes; it is not taken in, and its bytes are kept in " << kept->string() << std::endl;
        // Known to differ from the notes here, so that they are written back in its place at once.
        return NotesFileRead{.arrival = Arrival::undecodable, .found = entry.identity, .bytes = std::string()};
    }
    auto bytes = read_file(written, {.expected = entry.identity, .follow_link = false});
    if (!bytes)
        return fail(std::move(bytes.error()));
    // The same notes put in place anew (a sync tool settling a conflict renames its copy in): that file
    // is the one the next write replaces, or every write would fail for a file it knows.
    if (*bytes == known.bytes)
        return NotesFileRead{.found = entry.identity};

    auto decoded = decode_arrival(*bytes);
    if (!decoded) {
        if (auto kept = keep_undecodable(known.name, known.data_dir, *bytes, decoded.error()); !kept)
            return fail(std::move(kept.error()));
        // Either way that file is the one the next write replaces: a good one goes back in its place.
        return NotesFileRead{.arrival = Arrival::undecodable, .found = entry.identity, .bytes = std::move(*bytes)};
    }
    return NotesFileRead{.arrival = Arrival::merged, .found = entry.identity, .bytes = std::move(*bytes),
                         .theirs = std::move(*decoded)};
}

CopyRead read_copy(const std::filesystem::path& path)
{
    CopyRead copy{.path = path};
    // Gone, or not to be examined now: left for a later pass.
    auto found = examine_entry(path);
    if (!found || !*found)
        return copy;
    if ((*found)->refused) {
        copy.refused = (*found)->refused;
        return copy;
    }
    copy.found = true;
    copy.bytes = (*found)->size > max_arrival_bytes
                     ? Result<std::string>(fail("larger than " + std::to_string(max_arrival_bytes) + " bytes"))
                     : read_file(path, {.expected = (*found)->identity, .follow_link = false});
    copy.theirs = copy.bytes ? decode_arrival(*copy.bytes) : fail(copy.bytes.error());
    return copy;
}

}

FolderRead read_folder(KnownFile known, CopiesRead copies)
{
    FolderRead read{.known = std::move(known)};
    read.notes_file = read_notes_file(read.known);
    const bool merging = read.notes_file && read.notes_file->theirs;
    if (read.known.name.empty() || (copies == CopiesRead::to_merge && !merging))
        return read;
    // Copies that cannot be looked for now stay where they are, for the folder's next change; a merge
    // then finds no base in them, and keeps both texts where they differ.
    auto paths = conflict_copies(read.known.folder);
    if (!paths && copies == CopiesRead::all)
        std::cerr << "pellora: " << paths.error() << std::endl;
    for (const auto& path : paths.value_or(std::vector<std::filesystem::path>{}))
        read.copies.push_back(read_copy(path));
    return read;
}

Result<Arrival> take_read_arrival(StickyStore& store, FolderRead& read, Intake& intake, const Clock& clock)
{
    if (!read.notes_file)
        return fail(read.notes_file.error());
    NotesFileRead& found = *read.notes_file;
    const auto& writes = store.file.recent_writes;
    if (found.theirs) {
        // The sync tool keeps our write aside as a conflict copy when theirs was changed apart from it.
        std::string_view unseen;
        for (const CopyRead& copy : read.copies) {
            const auto at = copy.bytes ? std::ranges::find(writes, *copy.bytes) : writes.end();
            if (at != writes.end() && (unseen.empty() || at < std::ranges::find(writes, unseen)))
                unseen = *at;
        }
        merge_arrived(store, *found.theirs, unseen, intake, clock);
        store.file.last_read = std::move(*found.theirs);
    }
    if (found.found)
        store.file.identity = found.found;
    if (found.bytes)
        store.file.known_bytes = std::move(*found.bytes);
    return found.arrival;
}

Result<Arrival> take_arrival(StickyStore& store, Intake& intake, const Clock& clock)
{
    auto read = read_folder(known_file(store), CopiesRead::to_merge);
    return take_read_arrival(store, read, intake, clock);
}

Status write_if_changed(StickyStore& store)
{
    auto bytes = encode_store_file(store.notes, store.tombstones);
    if (bytes == store.file.known_bytes)
        return {};
    // Places kept on this computer alone are no difference: written back, each computer's own places
    // would make the other write again, for ever.
    if (!store.file.placements_path.empty()) {
        const auto there = decode_store_file(store.file.known_bytes);
        if (there && there->tombstones == store.tombstones
            && std::ranges::equal(store.notes, there->notes, same_apart_from_placement))
            return {};
    }
    return persist_encoded(store, std::move(bytes));
}

bool written_here(const StickyStore& store, std::string_view bytes)
{
    return std::ranges::find(store.file.recent_writes, bytes) != store.file.recent_writes.end();
}

bool is_conflict_copy(std::string_view file_name)
{
    static const std::regex names(R"(notes\.sync-conflict-\d{8}-\d{6}-[0-9A-Z]{7}\.json)"
                                  R"(|notes \((.+'s )?conflicted copy [^()]*\d{4}-\d{2}-\d{2}[^()]*\)( \(\d+\))?\.json)");
    return std::regex_match(file_name.begin(), file_name.end(), names);
}

Result<std::vector<std::filesystem::path>> conflict_copies(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> copies;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        if (is_conflict_copy(entry->path().filename().string()))
            copies.push_back(entry->path());
    if (error)
        return fail("cannot look for conflict copies in " + folder.string() + ": " + error.message());
    std::ranges::sort(copies);
    return copies;
}

}
