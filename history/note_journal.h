#pragma once

#include "core/clock.h"
#include "core/note.h"
#include "core/result.h"
#include "core/store.h"
#include "history/daily_backups.h"
#include "history/version_policy.h"
#include "history/version_store.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pellora::history {

inline constexpr std::chrono::milliseconds standard_version_interval = std::chrono::minutes(10);

[[nodiscard]] NoteState state_of(const Note& note);

// Follows every write of the store and keeps what it replaced: the notes as they were before the
// first write of each local day as that day's backup, and the earlier states of each note as
// versions, when the policy says so. It holds the notes as last written, so that a write can be
// compared with them.
//
// The history is opened at the first version to look up or append, or the first question about it,
// so that a start that writes nothing never touches it, and pruned at its first use and at its first
// use of each day; one that cannot be opened or written is said once on standard error and the notes
// go on without it. One that another program holds for the moment is tried again at the next use:
// what could not be kept meanwhile is not. Safe from any thread; the store's observer
// calls it under the store lock, which is always taken before the journal's own.
class NoteJournal {
public:
    explicit NoteJournal(const Clock& clock, std::chrono::milliseconds editing_interval = standard_version_interval);

    // The data directory, and the notes as loaded: what the first write is compared with. Until then
    // writes are not followed.
    void start(const std::filesystem::path& data_dir, const StickyStore& store);

    // A write of the store: the day's backup first, then the versions of what it replaced.
    void store_written(const StickyStore& store);

    // The note's window came to rest: its state as last written becomes a version unless the
    // history holds it already.
    void note_rested(std::string_view note_id);

    // Keeps the note's state before a restore replaces it; fails when the history cannot take it, so
    // that nothing is replaced that could not be brought back.
    [[nodiscard]] Status keep_before(const Note& note, Reason reason);

    [[nodiscard]] Result<std::vector<VersionSummary>> versions_of(std::string_view note_id);
    // The note's newest version at or before the time, as a note of its text, colour and completed
    // state; none when there is none or the history is off.
    [[nodiscard]] std::optional<Note> version_at(std::string_view note_id, std::int64_t at_or_before_ms);
    [[nodiscard]] Result<Version> version(std::int64_t version_id);

    // Only once started.
    [[nodiscard]] const DailyBackups& backups() const { return m_backups; }
    // The notes as they are now kept apart before a whole backup is restored over them, or before
    // notes from another computer take many of them away.
    [[nodiscard]] Result<std::filesystem::path> back_up_before(CopyReason why, const StoreFile& notes);

private:
    // Under m_mutex, all of them.
    Result<VersionStore*> history();
    void consider(const Note& before, Reason reason, std::int64_t now_ms);
    Status keep(const Note& note, Reason reason, std::int64_t now_ms);
    void back_up_the_day(std::int64_t now_ms);
    // Gives the reason as a failure and, unless another program only holds the history for the
    // moment, says once that it is off for the rest of the run.
    std::unexpected<std::string> failed(const std::string& reason);

    const Clock& m_clock;
    VersionPolicy m_policy;

    std::mutex m_mutex;
    // Empty until started.
    std::filesystem::path m_data_dir;
    DailyBackups m_backups{{}};
    StoreFile m_written;
    std::optional<std::chrono::year_month_day> m_day;
    std::optional<VersionStore> m_history;
    // At the history's first use, and the first of each day.
    bool m_prune_due = true;
    // Why the history is off for the rest of the run, once it failed.
    std::optional<std::string> m_off;
    // Each note's newest version, as looked up or appended: asked of the history once a note.
    std::unordered_map<std::string, std::optional<LastVersion>> m_last;
};

}
