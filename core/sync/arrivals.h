#pragma once

#include "core/clock.h"
#include "core/note.h"
#include "core/sync/note_merge.h"
#include "core/result.h"
#include "core/store.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellora {

// Notes that reach the data folder from other computers, through a folder that a sync tool keeps in
// step: notes.json replaced under us, and the copies a sync tool leaves beside it when both computers
// changed the file at once.

// A note as the history of notes knew it at or before a time: its text, colour and completed state
// (the rest left at their defaults), or none.
using VersionLookup = std::function<std::optional<Note>(std::string_view note_id, std::int64_t at_or_before_ms)>;

// A note that another computer's notes changed here, and whether it was open and pinned before.
struct ArrivedNote {
    NoteMergeEvent event;
    bool was_open = false;
    bool was_pinned = false;
};

// What taking in another computer's notes works with beside the store: the earlier states of notes
// that the history keeps, and what it changed here, for the windows to follow.
struct Intake {
    VersionLookup versions{};
    std::vector<ArrivedNote> changed{};
};

// What reading notes.json found.
enum class Arrival {
    // What was last read or written here, or no file at all.
    none,
    // Another computer's notes, merged into the store.
    merged,
    // Bytes that are no notes document, or one past the limits below: kept aside in the data
    // directory, and the store goes on as it was.
    undecodable,
    // A symbolic link, anything but a regular file, or another account's file: left unread, and the
    // next write puts the notes in memory in its place as a regular file.
    refused,
};

// What another computer may bring, far beyond what a person keeps: past these an arrival is kept
// aside, not taken in, so that no file blocks the windows or fills the memory.
inline constexpr std::uint64_t max_arrival_bytes = 64ULL << 20;
inline constexpr std::size_t max_arrival_notes = 20'000;
inline constexpr std::size_t max_note_text_bytes = 4U << 20;

// How far ahead of this computer's clock a time that arrives may be: clocks differ by a little, never
// by years, and a time far ahead would win every merge and never expire.
inline constexpr std::int64_t clock_allowance_ms = 10LL * 60 * 1000;

// Notes from elsewhere as this computer takes them: no time later than `now` and the allowance, and
// a note that comes twice under one id once, the one changed last, where the first stood.
[[nodiscard]] StoreFile bounded_arrival(StoreFile theirs, std::int64_t now);

// The base of each note of `theirs` when merging it into `ours`: the note as in the file last read
// here or in one of those last written here before `unseen` (a file written here that theirs was
// changed apart from, as a sync tool's conflict tells; empty: none; with one, those before it only
// where theirs carries their text), when theirs is that state still
// (its window's place and its time aside, which a move changes), else the newest that theirs is not
// older than; otherwise its newest earlier state in `versions` at or before theirs was changed,
// its other members those of the older side (so that they are decided by time); otherwise none. A
// note that theirs lacks has for base its state in the file last read, if any.
[[nodiscard]] BaseLookup arrival_base(const StickyStore& store, const StoreFile& theirs, std::string_view unseen,
                                      const VersionLookup& versions);

// Merges another computer's notes into the store, as they arrived in the file or a conflict copy,
// bounded as bounded_arrival bounds them: the store takes the merged notes, and the intake what changed
// here. A note that another computer deleted is among this one's recently deleted for
// its 30 days from no earlier than now. Writes nothing.
void merge_arrived(StickyStore& store, const StoreFile& theirs, std::string_view unseen, Intake& intake,
                   const Clock& clock);

// What reading the notes' folder needs to know of the store, copied from it so that the folder can be
// read on another thread while the store goes on.
struct KnownFile {
    // notes.json, and the file that writes replace (its link's target as found at load).
    std::filesystem::path name;
    std::filesystem::path written;
    // Where conflict copies are looked for: the folder of the file written.
    std::filesystem::path folder;
    std::filesystem::path data_dir;
    // The file the store last read or wrote, its bytes, and its count of writes then.
    std::optional<FileIdentity> identity;
    std::string bytes;
    std::uint64_t writes = 0;
};
[[nodiscard]] KnownFile known_file(const StickyStore& store);

// Whether the store has read or written its file since `known` was copied from it.
[[nodiscard]] bool moved_on(const StickyStore& store, const KnownFile& known);

// notes.json as read, nothing yet taken into the store.
struct NotesFileRead {
    Arrival arrival = Arrival::none;
    // The file the next write replaces from now on, and its bytes as now known here; none: as they were.
    std::optional<FileIdentity> found{};
    std::optional<std::string> bytes{};
    // Another computer's notes, decoded and within the limits: to merge.
    std::optional<StoreFile> theirs{};
};

// A conflict copy as read, nothing yet taken in.
struct CopyRead {
    std::filesystem::path path;
    // Why it is left unread: no regular file of the user's own.
    std::optional<std::string> refused{};
    // Whether it was there, examined, to be read.
    bool found = false;
    Result<std::string> bytes = fail("not read");
    Result<StoreFile> theirs = fail("not read");
};

// What reading the notes' folder found: all that takes long (reading, decoding, keeping aside what
// cannot be taken in), done without the store, so that it may run on another thread.
struct FolderRead {
    KnownFile known;
    Result<NotesFileRead> notes_file = NotesFileRead{};
    std::vector<CopyRead> copies{};
};

// Which conflict copies reading the folder reads: all, or only those that may tell which write of ours
// a merged notes.json was changed apart from.
enum class CopiesRead { all, to_merge };

// Examines notes.json without following a link and, when it holds anything but what was last read or
// written here, reads it: decoded, kept aside when it does not decode or is past the limits, or
// refused unread when it is no regular file of the user's own. Fails when the file cannot be examined
// or read.
[[nodiscard]] FolderRead read_folder(KnownFile known, CopiesRead copies);

// Takes in what reading found: another computer's notes merged into the store (as changed apart from a
// write of ours that a conflict copy read beside it holds). Whatever was found becomes the one the
// next write replaces. Only while the store has not moved on since `read.known` was copied; the notes
// read are moved out of `read`.
[[nodiscard]] Result<Arrival> take_read_arrival(StickyStore& store, FolderRead& read, Intake& intake,
                                               const Clock& clock);

// Reads notes.json and takes it in, as the two steps above do.
[[nodiscard]] Result<Arrival> take_arrival(StickyStore& store, Intake& intake, const Clock& clock = system_clock());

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

// The conflict copies of notes.json in the folder, oldest name first; fails when it cannot be read.
[[nodiscard]] Result<std::vector<std::filesystem::path>> conflict_copies(const std::filesystem::path& folder);

}
