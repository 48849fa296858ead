#pragma once

#include "core/clock.h"
#include "core/file_io.h"
#include "core/note.h"
#include "core/notes_file.h"
#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellora {

// The notes document in memory, the file it is kept in, and how often that file changed.
struct StickyStore {
    std::vector<Note> notes;
    std::vector<Tombstone> tombstones{};
    NotesFile file;
    // How many times the file has been written since load, here or by another computer whose notes
    // were taken in: who holds the lock learns from it whether a step wrote.
    std::uint64_t writes = 0;
};

// Creates the data directory (0700 when new) and reads notes.json from it, through a symbolic link
// to its target. A file that exists but does not decode starts an empty list; its bytes are kept
// beside it before the store first writes the file. Anything there but a regular file, or a link to
// one in folders that only the user can change, fails, and so does a file that cannot be examined.
// Temporary files of writes cut off by a crash are removed from the data directory. Only for the
// holder of the instance lock.
[[nodiscard]] Result<StickyStore> load_store(const std::filesystem::path& data_dir);

// What loading does with a notes.json that does not decode.
enum class Undecodable { keep_aside, refuse };

// notes.json in a folder the person chose, read as load_store reads it; the folder must be there and
// is never made. A file that does not decode is kept aside in the data directory, or refused.
[[nodiscard]] Result<StickyStore> load_store_in(const std::filesystem::path& folder, const std::filesystem::path& data_dir,
                                                Undecodable undecodable = Undecodable::keep_aside);
// A file that exists but is no notes document may still be the user's only copy of their notes, and
// the store is about to write over it: its bytes go to the data directory first, under notes.json's
// name numbered (notes.json.undecodable-1, ...), and one line on standard error says where.
[[nodiscard]] Status keep_undecodable(const std::filesystem::path& file, const std::filesystem::path& data_dir,
                                      std::string_view bytes, std::string_view reason);
// Where keep_undecodable and what is refused keep the file's bytes: its name ("notes.json"), a dot and
// `why` in the data directory, followed by a number not yet taken.
[[nodiscard]] std::string aside_stem(const std::filesystem::path& file, const std::filesystem::path& data_dir,
                                     std::string_view why);

// RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF.
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// Replaces the file atomically with the whole list, and remembers the file it put in place; the list
// itself is never touched. Refused, replacing nothing, when another file has taken the place of the
// one the store read or last wrote.
[[nodiscard]] Status persist(StickyStore& store);
// As persist, with the list already encoded (encode_store_file of its notes and tombstones).
[[nodiscard]] Status persist_encoded(StickyStore& store, std::string bytes);

// Appends a new note at the next place of the cascade and gives a copy.
[[nodiscard]] Note create_note(StickyStore& store, const Clock& clock);

// First exact match by id.
[[nodiscard]] Result<Note> get_note(const StickyStore& store, std::string_view id);
[[nodiscard]] Result<Note> update_note(StickyStore& store, const NoteUpdate& update, const Clock& clock);

// Records where the note's window is; a size below the minimum, or not a number, gives the minimum.
// A window moved is no change of the note's text or state: its time stays, so that the notes list
// and a merge between computers see only what the person changed.
[[nodiscard]] Result<Note> set_note_placement(StickyStore& store, const WindowMetrics& metrics);

// Deleted notes are kept this long after their deletion, then removed for good; so is the tombstone
// of a note deleted forever before then.
inline constexpr std::int64_t deleted_notes_kept_ms = 30LL * 24 * 60 * 60 * 1000;

// Moves the note to the recently deleted: hidden, so that no build that predates deletion shows it,
// remembering whether it was hidden before. "Note not found" when there is none; deleting a deleted
// note changes nothing.
[[nodiscard]] Result<Note> delete_note(StickyStore& store, std::string_view id, const Clock& clock);
// Gives a deleted note back as it was before its deletion; "Note not found" when there is none, "Note
// is not deleted" when it is not deleted.
[[nodiscard]] Result<Note> restore_deleted_note(StickyStore& store, std::string_view id, const Clock& clock);
// Removes a deleted note from the list, leaving its tombstone until its 30 days are over. "Note not
// found"; "Note is not deleted" for a note that is not: only the recently deleted go for good.
[[nodiscard]] Status delete_note_forever(StickyStore& store, std::string_view id);
// Removes deleted notes and tombstones whose 30 days are over; true when anything went.
[[nodiscard]] bool purge_expired_deletions(StickyStore& store, const Clock& clock);
// The earliest time at which purge_expired_deletions would remove something, if ever.
[[nodiscard]] std::optional<std::int64_t> next_deletion_expiry(const StickyStore& store);

// First exact match by id, for callers that change a note in place under the lock.
[[nodiscard]] Note* find_note(StickyStore& store, std::string_view id);

}
