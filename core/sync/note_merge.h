#pragma once

#include "core/note.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellora {

// A note's last state that both computers saw (from the history of notes, or the last file read
// from the other computer), or none when nothing is known of it.
using BaseLookup = std::function<std::optional<Note>(std::string_view note_id)>;

// The line that parts two texts of a note changed on both computers in the same place.
inline constexpr std::string_view merge_conflict_separator = "——— 同步冲突：另一版本 ———";

enum class MergeKind {
    // Only the other computer had the note.
    added,
    // The other computer's changes were taken, alone or beside ours.
    updated,
    // Both changed the same members differently and ours were newer: nothing changed here.
    kept,
    // Deleted for good on the other computer, and unchanged here since: among the recently deleted
    // here, or gone when it was there already.
    removed,
    // Deleted on one computer and changed on the other: kept, with the change, out of the deleted.
    came_back,
};

// What merging did to one note, for a line on standard error or a word to the person.
struct NoteMergeEvent {
    std::string note_id;
    MergeKind kind = MergeKind::updated;
    // Both texts are kept in the note, parted by merge_conflict_separator.
    bool text_conflict = false;
    // Members (named as in notes.json) that both changed differently, decided by the newer note.
    std::vector<std::string_view> decided_by_time{};

    bool operator==(const NoteMergeEvent&) const = default;
};

// A note's text changed on two sides from `base` (none: unknown), as merge_stores merges it: one side's
// change taken, changes by lines merged, or else both texts kept, the newer first, parted by
// merge_conflict_separator, which `conflict` then says.
[[nodiscard]] std::string merge_note_text(std::optional<std::string_view> base, std::string_view newer,
                                          std::string_view older, bool* conflict = nullptr);

struct StoreMerge {
    StoreFile file;
    // In the order of our notes, then of those only theirs; none for notes that merging left as they
    // were here.
    std::vector<NoteMergeEvent> events;
};

// Merges the notes of another computer (`theirs`) into this one's (`ours`), note by note (matched by
// id) and member by member against the base:
// - A note on one side only is kept, unless the other side holds its tombstone and the note did not
//   change since: since the base when there is one, otherwise since the deletion's time. Then a note
//   among the recently deleted goes, and any other joins them, at the tombstone's time, so that no
//   note is gone for good that its computer did not delete. A note that changed since drops the
//   tombstone and becomes newer than the deletion, so the next merge keeps it too.
// - On both sides, a member changed on one side takes that side's value; changed alike, that value.
//   Changed differently: the text is merged by lines (merge_lines) or, where the changes overlap,
//   both texts are kept, the newer first, parted by merge_conflict_separator (a text that already
//   holds every part of the other's is taken whole, so merging a merge again adds nothing); two
//   deletions keep the later time; any other member takes the newer note's value (`updatedAt`, the
//   greater note on a tie). Without a base, every member that differs is changed on both sides.
// - A note deleted on one side (into the recently deleted) and changed on the other since the base
//   comes back; without a base, the deletion stands if it is newer than the change.
// - Where a note's window is (x, y, width, height) is never merged: ours, always, as monitors differ
//   between computers. A note only theirs brings its own.
// - `createdAt` is the earlier, `updatedAt` the later; ids never change; notes are ours in our order,
//   then those only theirs in their order. Tombstones are the union, the earlier time per id, less
//   those of notes kept.
// Swapping ours and theirs gives the same notes apart from where windows are and the order of notes
// and tombstones; merging a result with itself, or again with the same theirs, changes nothing.
[[nodiscard]] StoreMerge merge_stores(const StoreFile& ours, const StoreFile& theirs, const BaseLookup& base);

}
