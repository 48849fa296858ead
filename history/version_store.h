#pragma once

#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellora::history {

// Why a version was made.
enum class Reason { editing, rest, before_restore, before_delete, before_backup_restore };

[[nodiscard]] std::string_view reason_name(Reason reason);

// What a version keeps of a note.
struct NoteState {
    std::string content;
    std::string color;
    bool completed = false;

    bool operator==(const NoteState&) const = default;
};

struct Version {
    std::int64_t id = 0;
    std::string note_id;
    std::int64_t time_ms = 0;
    NoteState state;
    Reason reason = Reason::editing;

    bool operator==(const Version&) const = default;
};

// A row of a note's history: the start of its text, not the whole of it.
struct VersionSummary {
    std::int64_t id = 0;
    std::int64_t time_ms = 0;
    std::string preview;
    bool preview_is_whole = true;
    std::string color;
    bool completed = false;
    Reason reason = Reason::editing;

    bool operator==(const VersionSummary&) const = default;
};

// Characters (not bytes) of a version's text that a summary carries.
inline constexpr int preview_characters = 80;

// Pruning goes by the order versions were kept, not by their times alone: a version kept after
// another is never older than it, so those kept while the clock was behind do not go first.
struct PruneLimits {
    std::int64_t max_age_ms = 30LL * 24 * 60 * 60 * 1000;
    // The newest this many versions of each note stay whatever their age.
    std::int64_t keep_per_note = 20;
    // The space the history may take on disk, shared between the notes: above it the note whose
    // versions take the most gives up its oldest first, so that a few large notes cannot take the
    // history of every other.
    std::int64_t byte_budget = 50LL * 1024 * 1024;
    // Each note's newest version is spared up to this size of text; a larger one goes as the others
    // do, else a few dozen large notes would hold the history over its budget for ever.
    std::int64_t spared_version_bytes = 1024LL * 1024;
};

inline constexpr const char* history_file_name = "history.sqlite3";

// The earlier versions of notes, in history.sqlite3 in the data directory: a SQLite database in WAL
// mode, so that an append is one small atomic transaction and a kill at any instant leaves every
// version written before it. Appends do not wait for the disk (synchronous=NORMAL): a power cut may
// lose the last few, never the database.
//
// One connection; use it from one thread at a time. Every failure is a value naming the file, so a
// caller that cannot open or write the history goes on without it. Another program holding the file
// is waited for a moment only, then is a failure of its own (`is_busy`), worth trying again later.
class VersionStore {
public:
    // Opens the history in `data_dir` (made 0700 when missing), creating the file (0600) and its
    // table when new. Fails on a file that is not a database, is corrupt where the schema lies, comes
    // from a newer build, or is a symbolic link.
    [[nodiscard]] static Result<VersionStore> open(const std::filesystem::path& data_dir);

    VersionStore(VersionStore&&) noexcept;
    VersionStore& operator=(VersionStore&&) noexcept;
    ~VersionStore();

    [[nodiscard]] const std::filesystem::path& path() const;

    // Gives the new version's id.
    [[nodiscard]] Result<std::int64_t> append(std::string_view note_id, std::int64_t time_ms, const NoteState& state,
                                              Reason reason);

    // A note's versions, newest first.
    [[nodiscard]] Result<std::vector<VersionSummary>> versions_of(std::string_view note_id);

    // One version whole; fails with errors::version_not_found when there is none by that id.
    [[nodiscard]] Result<Version> version(std::int64_t id);

    // The note as the history last knew it at `time_ms`: its newest version made at or before then.
    [[nodiscard]] Result<std::optional<Version>> at(std::string_view note_id, std::int64_t time_ms);

    // Removes what the limits no longer keep, and gives the freed space back to the file system.
    // Gives how many versions went.
    [[nodiscard]] Result<std::int64_t> prune(std::int64_t now_ms, const PruneLimits& limits = {});

    // The space the history's pages take (the database and its write-ahead log are measured apart
    // from pages that are free for reuse).
    [[nodiscard]] Result<std::int64_t> used_bytes();

    // SQLite's integrity check: "ok", or what it found.
    [[nodiscard]] Result<std::string> integrity_check();

private:
    struct Connection;
    explicit VersionStore(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> m_connection;
};

namespace errors {
inline constexpr const char* version_not_found = "Version not found";
// Followed by ": " and the file.
inline constexpr const char* history_busy = "History in use by another program";
}

// Whether a failure of the history came from another program holding it for the moment.
[[nodiscard]] bool is_busy(std::string_view failure);

}
