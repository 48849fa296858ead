#pragma once

#include "core/note.h"
#include "core/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace pellora::history {

// Copies of notes.json, one a day, in the folder "backups" beside it: notes-YYYY-MM-DD.json, each
// private and written whole or not at all. Beside them, apart from the daily rotation, what the notes
// were before a whole backup was restored over them (notes-YYYY-MM-DD-before-restore-HHMMSS.json) or
// before notes from another computer took many of them away (notes-YYYY-MM-DD-before-sync-HHMMSS.json).
// Only copies: deleting the folder loses nothing.
struct Backup {
    std::chrono::year_month_day date;
    std::filesystem::path path;

    bool operator==(const Backup&) const = default;
};

inline constexpr int daily_backups_kept = 7;
inline constexpr int weekly_backups_kept = 4;
inline constexpr int copies_before_restore_kept = 4;

// Why a copy was kept apart from the daily ones.
enum class CopyReason { before_restore, before_sync };

// The calendar day of a moment in the local time zone.
[[nodiscard]] std::chrono::year_month_day local_date(std::int64_t time_ms);

// Of the days that have a backup, those kept: the newest seven, and the newest of each of the four
// newest ISO weeks (Monday to Sunday) among them. Newest first.
[[nodiscard]] std::vector<std::chrono::year_month_day> dates_kept(std::vector<std::chrono::year_month_day> dates);

class DailyBackups {
public:
    explicit DailyBackups(const std::filesystem::path& data_dir);

    [[nodiscard]] const std::filesystem::path& directory() const { return m_directory; }

    // Writes `document` (notes.json as it was before the first change of `today`) as today's backup,
    // then removes the backups that rotation no longer keeps, never today's. True when it made one;
    // false when today's is there already.
    [[nodiscard]] Result<bool> back_up(std::chrono::year_month_day today, std::string_view document);

    // Writes `document` as the copy made before a whole restore or a sync at `time_ms` (local time in
    // its name), keeping the newest few such copies. Gives its path.
    [[nodiscard]] Result<std::filesystem::path> back_up_before(CopyReason why, std::int64_t time_ms,
                                                               std::string_view document);

    // The daily backups there are, newest first; none when the folder is missing.
    [[nodiscard]] Result<std::vector<Backup>> list() const;

    // The copies made before whole restores and syncs, newest first.
    [[nodiscard]] Result<std::vector<std::filesystem::path>> copies_before_restore() const;

    // The notes of one backup or copy, read as notes.json is read.
    [[nodiscard]] Result<StoreFile> read(const std::filesystem::path& path) const;

private:
    [[nodiscard]] Status write(const std::filesystem::path& target, std::string_view document) const;

    std::filesystem::path m_directory;
};

}
