/*
 * Loads notes.json into a StickyStore, changes its notes in memory and writes the whole list back.
 * Loading examines the file, reads it, checks its UTF-8 and decodes it, leaving in store.file the
 * identity and bytes that later writes and merges compare with. The functions that change notes
 * touch only the list; a change reaches the disk through persist or persist_encoded. Deletion has
 * two stages, a mark on the note that can be undone and then a tombstone in its place, and both
 * expire by the same calculation.
 */
#include "core/store.h"

#include "core/file_io.h"
#include "core/sync/note_merge.h"
#include "core/random_id.h"

#include <algorithm>
#include <iostream>
#include <limits>

namespace pellora {

// RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text)
{
    // Plain char may be signed, which would make every byte from 0x80 up negative and break the
    // comparisons below.
    const auto* byte = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = byte + text.size();
    while (byte < end) {
        if (*byte < 0x80) {
            ++byte;
            continue;
        }
        int continuation_count = 0;
        // Bounds for the second byte alone, narrowed for four lead bytes: e0 9f bf fails as an
        // overlong U+07FF, ed a0 80 as the surrogate U+D800, and f4 90 80 80 as U+110000.
        unsigned char low = 0x80;
        unsigned char high = 0xbf;
        if (*byte >= 0xc2 && *byte <= 0xdf) {
            continuation_count = 1;
        } else if (*byte >= 0xe0 && *byte <= 0xef) {
            continuation_count = 2;
            if (*byte == 0xe0)
                low = 0xa0;
            else if (*byte == 0xed)
                high = 0x9f;
        } else if (*byte >= 0xf0 && *byte <= 0xf4) {
            continuation_count = 3;
            if (*byte == 0xf0)
                low = 0x90;
            else if (*byte == 0xf4)
                high = 0x8f;
        } else {
            return false;
        }
        // The lead byte is counted in the distance, so a three-byte form needs more than 2 bytes
        // left: e2 82 at the end of the text stops here, before anything past the end is read.
        if (end - byte <= continuation_count)
            return false;
        if (byte[1] < low || byte[1] > high)
            return false;
        for (int i = 2; i <= continuation_count; ++i) {
            if ((byte[i] & 0xc0) != 0x80)
                return false;
        }
        byte += continuation_count + 1;
    }
    return true;
}

std::string aside_stem(const std::filesystem::path& file, const std::filesystem::path& data_dir, std::string_view why)
{
    return (data_dir / file.filename()).string() + "." + std::string(why) + "-";
}

Status keep_undecodable(const std::filesystem::path& file, const std::filesystem::path& data_dir, std::string_view bytes,
                        std::string_view reason)
{
    // A failed copy fails the load too, so the caller gets no store with which to overwrite the
    // only copy.
    auto copy = write_numbered_file(aside_stem(file, data_dir, "undecodable"), bytes);
    if (!copy)
        return fail("cannot keep the undecodable " + file.string() + ": " + copy.error());
    std::cerr << file.filename().string() << " could not be decoded (" << reason << "); its bytes are kept in "
              << copy->string() << std::endl;
    return {};
}

namespace {

Result<StickyStore> read_store(const std::filesystem::path& folder, const std::filesystem::path& data_dir,
                               bool chosen, Undecodable undecodable)
{
    StickyStore store{.notes = {}, .file = {.path = folder / "notes.json", .chosen_folder = chosen, .data_dir = data_dir}};
    NotesFile& notes_file = store.file;
    // Anything but a missing or a regular file stops here, before a write could replace it.
    auto found = find_regular_file(notes_file.path);
    if (!found)
        return fail("notes.json at " + found.error());
    // Start-up holds the instance lock of the data directory, so no write of ours is under way in it:
    // what a crash cut off there is litter. Beside a link's target the lock guards nothing. A chosen
    // folder is only ever written by us on this computer; a sync engine uses names of its own.
    remove_stale_temporaries(notes_file.path);
    if (!*found)
        return store;
    const auto& [file, identity] = **found;
    // A different path means a link was followed. The path keeps the link's own name, which
    // messages and kept copies use.
    if (file != notes_file.path)
        notes_file.link_target = file;
    // persist_encoded hands this to replace_file, and moved_on compares it to see whether another
    // file was taken up meanwhile.
    notes_file.identity = identity;

    auto text = read_file(file, {.expected = identity});
    if (!text)
        return fail(std::move(text.error()));
    if (!is_valid_utf8(*text))
        return fail("cannot read " + notes_file.path.string() + ": not valid UTF-8");

    auto decoded = decode_store_file(*text);
    // Set even when decoding failed: write_if_changed then finds the encoded list different from
    // these bytes and does not take the file for up to date.
    notes_file.known_bytes = *text;
    if (decoded) {
        // Copied whole before the moves below empty decoded; arrival_base later looks here for a
        // state that both computers saw.
        notes_file.last_read = *decoded;
        store.notes = std::move(decoded->notes);
        store.tombstones = std::move(decoded->tombstones);
    } else if (undecodable == Undecodable::refuse) {
        // Tested before emptiness, so under refuse an empty file that does not decode fails as
        // well. Under keep_aside it gives an empty list and no copy, having no bytes to keep.
        return fail(notes_file.path.string() + " holds no notes that can be read: " + decoded.error());
    } else if (!text->empty()) {
        if (auto kept = keep_undecodable(notes_file.path, data_dir, *text, decoded.error()); !kept)
            return fail(std::move(kept.error()));
    }
    return store;
}

}

Result<StickyStore> load_store(const std::filesystem::path& data_dir)
{
    if (auto made = create_private_directories(data_dir); !made)
        return fail(std::move(made.error()));
    return read_store(data_dir, data_dir, false, Undecodable::keep_aside);
}

Result<StickyStore> load_store_in(const std::filesystem::path& folder, const std::filesystem::path& data_dir,
                                  Undecodable undecodable)
{
    std::error_code error;
    const auto status = std::filesystem::status(folder, error);
    // status() can set error for a missing folder too, so this test comes first to give that case
    // its own message.
    if (status.type() == std::filesystem::file_type::not_found)
        return fail("the notes folder " + folder.string() + " is missing");
    if (error)
        return fail("the notes folder " + folder.string() + " cannot be examined: " + error.message());
    if (!std::filesystem::is_directory(status))
        return fail("the notes folder " + folder.string() + " is not a folder");
    return read_store(folder, data_dir, true, undecodable);
}

Status persist(StickyStore& store)
{
    return persist_encoded(store, encode_store_file(store.notes, store.tombstones));
}

Status persist_encoded(StickyStore& store, std::string bytes)
{
    NotesFile& file = store.file;
    // The data directory is made again if it went away since loading. A chosen folder is left
    // alone, and a bare file name has no parent to make.
    if (!file.chosen_folder && file.path.has_parent_path()) {
        if (auto made = create_private_directories(file.path.parent_path()); !made)
            return made;
    }
    // Nothing in the store changes before this succeeds, so after a failure its identity, known
    // bytes and write count still describe the earlier file.
    auto written = replace_file(file.written(), file.identity, bytes);
    if (!written)
        return fail(std::move(written.error()));
    // The rename put a new file in place: from now on that one is the store's.
    file.identity = *written;
    constexpr std::size_t remembered_writes = 8;
    // Dropping from the front keeps the list oldest first, the order arrival_base relies on when
    // it stops at the first undelivered write. The ninth write pushes out the first.
    if (file.recent_writes.size() == remembered_writes)
        file.recent_writes.erase(file.recent_writes.begin());
    file.recent_writes.push_back(bytes);
    file.known_bytes = std::move(bytes);
    ++store.writes;
    return {};
}

Note create_note(StickyStore& store, const Clock& clock)
{
    const std::int64_t now = clock.now_ms();
    // Deleted notes still in the list count as well. With 7 notes, 7 % 6 is 1, so the new note
    // lies at 188, 168; with 6 it is back at 160, 140.
    const double cascade_step = 28.0 * static_cast<double>(store.notes.size() % 6);
    Note note;
    note.id = random_uuid_hex();
    note.color = "yellow";
    note.x = 160 + cascade_step;
    note.y = 140 + cascade_step;
    note.width = 320;
    note.height = 260;
    note.created_at = now;
    note.updated_at = now;
    store.notes.push_back(note);
    return note;
}

Result<Note> get_note(const StickyStore& store, std::string_view id)
{
    const auto found = std::ranges::find(store.notes, id, &Note::id);
    if (found == store.notes.end())
        return fail(errors::note_not_found);
    return *found;
}

Result<Note> update_note(StickyStore& store, const NoteUpdate& update, const Clock& clock)
{
    const std::int64_t now = clock.now_ms();
    Note* note = find_note(store, update.id);
    if (!note)
        return fail(errors::note_not_found);
    // A page's late save reaches a note already deleted: its text is kept, but only restoring it may
    // bring it back, so what it says of being hidden is what restoring will give.
    const bool deleted = note->deleted_at.has_value();
    // The edits below work on the value from before the deletion, and the end of the function
    // stores the result back. A late update with hidden set to true thus makes the note come back
    // hidden once restored.
    if (deleted)
        note->hidden = note->hidden_before_delete.value_or(false);

    if (update.content) {
        // The text arrived from elsewhere while this edit was made: both are kept, this one newer.
        const bool arrived_since = update.base_content && *update.base_content != note->content;
        // With base "a" and the stored text still "a", the new text replaces it; if the stored
        // text has become "ab", all three are merged. An update without base_content replaces the
        // text outright.
        note->content = arrived_since ? merge_note_text(*update.base_content, *update.content, note->content)
                                      : *update.content;
    }
    if (update.color)
        note->color = *update.color;
    if (update.pinned)
        note->pinned = *update.pinned;
    if (update.hidden)
        note->hidden = *update.hidden;
    // Runs after hidden is applied, so completing a note hides it even if the same update says
    // hidden is false. Taking completion back leaves hidden as it is.
    if (update.completed) {
        note->completed = *update.completed;
        if (*update.completed)
            note->hidden = true;
    }

    // Clearing wins over a new time in the same update. Both branches drop the fired mark, so that
    // it does not carry over to the next reminder.
    if (update.clear_reminder.value_or(false)) {
        note->reminder_at.reset();
        note->reminder_fired_at.reset();
    } else if (update.reminder_at) {
        note->reminder_at = update.reminder_at;
        note->reminder_fired_at.reset();
    }

    if (deleted) {
        note->hidden_before_delete = note->hidden;
        note->hidden = true;
    }
    // Moves on even when the update carried no field but the id.
    note->updated_at = now;
    return *note;
}

Result<Note> set_note_placement(StickyStore& store, const WindowMetrics& metrics)
{
    Note* note = find_note(store, metrics.id);
    if (!note)
        return fail(errors::note_not_found);
    note->x = metrics.x;
    note->y = metrics.y;
    // Written so that a value that is not a number gives the minimum too.
    note->width = metrics.width >= note_min_width ? metrics.width : note_min_width;
    // std::max with the height first would let NaN through, since comparing with it is false.
    note->height = metrics.height >= note_min_height ? metrics.height : note_min_height;
    return *note;
}

Result<Note> delete_note(StickyStore& store, std::string_view id, const Clock& clock)
{
    Note* note = find_note(store, id);
    if (!note)
        return fail(errors::note_not_found);
    // A second pass would record hidden as true in hidden_before_delete, losing the real earlier
    // state, and would restart the 30 days.
    if (note->deleted_at)
        return *note;
    const std::int64_t now = clock.now_ms();
    note->deleted_at = now;
    // Must come before hidden is set, or the earlier value is lost.
    note->hidden_before_delete = note->hidden;
    note->hidden = true;
    note->updated_at = now;
    return *note;
}

Result<Note> restore_deleted_note(StickyStore& store, std::string_view id, const Clock& clock)
{
    Note* note = find_note(store, id);
    if (!note)
        return fail(errors::note_not_found);
    if (!note->deleted_at)
        return fail(errors::note_not_deleted);
    // A deleted note with no remembered value comes back visible.
    note->hidden = note->hidden_before_delete.value_or(false);
    note->deleted_at.reset();
    note->hidden_before_delete.reset();
    note->updated_at = clock.now_ms();
    return *note;
}

Status delete_note_forever(StickyStore& store, std::string_view id)
{
    const auto found = std::ranges::find(store.notes, id, &Note::id);
    if (found == store.notes.end())
        return fail(errors::note_not_found);
    if (!found->deleted_at)
        return fail(errors::note_not_deleted);
    // Keeps the original deletion time: a note deleted on day 0 and removed for good on day 10
    // leaves a tombstone until day 30. It is pushed first because erase invalidates found.
    store.tombstones.push_back({found->id, *found->deleted_at});
    store.notes.erase(found);
    return {};
}

namespace {

// The end of a deletion's 30 days, without overflow for any stored time.
std::int64_t deletion_expiry(std::int64_t deleted_at)
{
    // The subtraction cannot overflow, whereas the sum could. A deletion at 1000 ends at
    // 2592001000; one too close to the maximum ends at the maximum.
    return deleted_at > std::numeric_limits<std::int64_t>::max() - deleted_notes_kept_ms
               ? std::numeric_limits<std::int64_t>::max()
               : deleted_at + deleted_notes_kept_ms;
}

}

bool purge_expired_deletions(StickyStore& store, const Clock& clock)
{
    const std::int64_t now = clock.now_ms();
    const auto note_expired = [now](const Note& note) {
        // Expired at the very millisecond, so a purge run at the time next_deletion_expiry gives
        // does remove something.
        return note.deleted_at && deletion_expiry(*note.deleted_at) <= now;
    };
    const auto tombstone_expired = [now](const Tombstone& tombstone) {
        return deletion_expiry(tombstone.deleted_at) <= now;
    };
    // Expired notes leave no tombstone, which would have expired at the same moment. Both lists
    // are purged before the counts are added, so one removal does not skip the other.
    const auto notes_gone = std::erase_if(store.notes, note_expired);
    const auto tombstones_gone = std::erase_if(store.tombstones, tombstone_expired);
    return notes_gone + tombstones_gone > 0;
}

std::optional<std::int64_t> next_deletion_expiry(const StickyStore& store)
{
    // Stays empty when nothing is deleted. The result may lie in the past if no purge has run
    // since.
    std::optional<std::int64_t> next;
    const auto consider = [&next](std::int64_t deleted_at) {
        const auto expiry = deletion_expiry(deleted_at);
        if (!next || expiry < *next)
            next = expiry;
    };
    for (const Note& note : store.notes)
        if (note.deleted_at)
            consider(*note.deleted_at);
    for (const Tombstone& tombstone : store.tombstones)
        consider(tombstone.deleted_at);
    return next;
}

Note* find_note(StickyStore& store, std::string_view id)
{
    const auto found = std::ranges::find(store.notes, id, &Note::id);
    // The pointer refers into the vector, so it must not be used after notes are added, erased or
    // replaced by a merge.
    return found == store.notes.end() ? nullptr : &*found;
}

}
