#pragma once

#include "core/note.h"
#include "core/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace pellora::history {

// Copies of notes.json, one a day, in the folder "backups" beside it: notes-YYYY-MM-DD.json, each
// private and written whole or not at all. Only copies: deleting the folder loses nothing.
struct Backup {
    std::chrono::year_month_day date;
    std::filesystem::path path;

    bool operator==(const Backup&) const = default;
};

inline constexpr int daily_backups_kept = 7;
inline constexpr int weekly_backups_kept = 4;

// The calendar day of a moment in the local time zone.
[[nodiscard]] std::chrono::year_month_day local_date(std::int64_t time_ms);

// Of the days that have a backup, those kept: the newest seven, and the newest of each of the four
// newest ISO weeks (Monday to Sunday) among them. Newest first.
[[nodiscard]] std::vector<std::chrono::year_month_day> dates_kept(std::vector<std::chrono::year_month_day> dates);

class DailyBackups {
public:
    explicit DailyBackups(const std::filesystem::path& data_dir);

    [[nodiscard]] const std::filesystem::path& directory() const { return m_directory; }

    // Before the first change of `today` is written: copies notes.json as it is now to today's
    // backup, then removes the backups that rotation no longer keeps. True when it made one; false
    // when today's is there already or there is no notes.json to copy yet.
    [[nodiscard]] Result<bool> back_up_before_change(std::chrono::year_month_day today);

    // The backups there are, newest first; none when the folder is missing.
    [[nodiscard]] Result<std::vector<Backup>> list() const;

    // The notes of one backup, read as notes.json is read.
    [[nodiscard]] Result<StoreFile> read(const Backup& backup) const;

private:
    std::filesystem::path m_notes_file;
    std::filesystem::path m_directory;
};

}
