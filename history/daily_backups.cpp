/*
 * Keeps dated copies of the notes in one folder and thins them out. The file names are the only
 * record: dates and times are written into them, parsed back from them and sorted by them, never
 * taken from file times. Both ways of making a copy write the new file first, then read the folder
 * again and remove what is no longer kept, so a failed write costs no older copy. Daily backups
 * and the copies made before a restore or sync share the folder, but each has its own name check
 * and its own limit, so neither rotation touches the other's files.
 */
#include "history/daily_backups.h"

#include "core/file_io.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

namespace pellora::history {

namespace {

namespace chrono = std::chrono;

constexpr std::string_view name_prefix = "notes-";
constexpr std::string_view name_suffix = ".json";

std::string file_name(chrono::year_month_day date)
{
    // A four-digit year gives 21 characters, as in notes-2024-05-03.json, which leaves room for
    // the terminating null.
    char name[32];
    std::snprintf(name, sizeof name, "notes-%04d-%02u-%02u.json", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return name;
}

std::optional<chrono::year_month_day> date_named(std::string_view name)
{
    // notes-YYYY-MM-DD.json, nothing else.
    if (name.size() != name_prefix.size() + 10 + name_suffix.size() || !name.starts_with(name_prefix) ||
        !name.ends_with(name_suffix))
        return std::nullopt;
    // The length is settled by now, so the date is exactly the ten characters after the prefix and
    // no substr below can run out of range.
    const auto date = name.substr(name_prefix.size(), 10);
    for (std::size_t i = 0; i < date.size(); ++i)
        if ((i == 4 || i == 7) ? date[i] != '-' : (date[i] < '0' || date[i] > '9'))
            return std::nullopt;
    // Reads digits already checked above, so it needs no error case: in 2024-05-03, number(5, 2)
    // reads "05" as 5.
    const auto number = [&](std::size_t from, std::size_t length) {
        int value = 0;
        for (char digit : date.substr(from, length))
            value = value * 10 + (digit - '0');
        return value;
    };
    const chrono::year_month_day parsed{chrono::year(number(0, 4)), chrono::month(static_cast<unsigned>(number(5, 2))),
                                        chrono::day(static_cast<unsigned>(number(8, 2)))};
    // Digits in the right places may still name no real day: 2023-02-30 gets this far and is
    // turned away by ok().
    return parsed.ok() ? std::optional(parsed) : std::nullopt;
}

chrono::sys_days monday_of(chrono::year_month_day date)
{
    // Counting in sys_days carries the step back over month and year ends. Thursday 2024-05-02 has
    // ISO number 4, so three days are taken off, giving Monday 2024-04-29.
    const chrono::sys_days day(date);
    return day - chrono::days(chrono::weekday(day).iso_encoding() - 1);
}

// The folder itself, never a link to one elsewhere.
Result<bool> directory_exists(const std::filesystem::path& directory)
{
    struct stat info {};
    if (::lstat(directory.c_str(), &info) != 0) {
        // A missing folder is an ordinary answer, not an error: listing then gives nothing and
        // writing makes the folder.
        if (errno == ENOENT)
            return false;
        return fail("Cannot read the backups in " + directory.string() + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(info.st_mode))
        return fail("Cannot read the backups in " + directory.string() + ": not a directory");
    return true;
}

// What a copy kept apart from the daily ones is named by, after its date: why it was made.
std::string_view middle_of(CopyReason reason)
{
    return reason == CopyReason::before_restore ? "-before-restore-" : "-before-sync-";
}

// notes-YYYY-MM-DD-before-restore-HHMMSS.json (or -before-sync-) in local time.
std::string copy_name(CopyReason reason, std::int64_t time_ms)
{
    const std::time_t seconds = static_cast<std::time_t>(time_ms / 1000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char date[32];
    char time[16];
    std::strftime(date, sizeof date, "notes-%Y-%m-%d", &local);
    std::strftime(time, sizeof time, "%H%M%S.json", &local);
    return date + std::string(middle_of(reason)) + time;
}

// Tries the name against each reason in turn. The date is checked by rebuilding a daily name from
// the first 16 characters and passing it to date_named, so both kinds of file follow the same
// calendar rules.
bool is_copy_name(std::string_view name)
{
    return std::ranges::any_of(std::array{CopyReason::before_restore, CopyReason::before_sync}, [&](CopyReason reason) {
        const auto middle = middle_of(reason);
        // For a sync copy this is 6 + 10 + 13 + 6 = 35 characters, 40 with the suffix. The length
        // must be compared before the cuts below, since substr throws when it starts past the end.
        const auto stem_length = name_prefix.size() + 10 + middle.size() + 6;
        if (name.size() != stem_length + name_suffix.size() || !name.ends_with(name_suffix))
            return false;
        const auto time = name.substr(name_prefix.size() + 10 + middle.size(), 6);
        return date_named(std::string(name.substr(0, name_prefix.size() + 10)) + std::string(name_suffix))
            && name.substr(name_prefix.size() + 10, middle.size()) == middle
            && std::ranges::all_of(time, [](char c) { return c >= '0' && c <= '9'; });
    });
}

Status remove_backup(const std::filesystem::path& path)
{
    // A file that is already gone counts as removed, so a deletion by someone else in the meantime
    // does not fail the rotation.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return fail("cannot remove " + path.string() + ": " + std::strerror(errno));
    return {};
}

// The regular files in the folder, never links; none when it is missing.
Result<std::vector<std::filesystem::path>> backup_files(const std::filesystem::path& directory)
{
    auto exists = directory_exists(directory);
    if (!exists)
        return fail(exists.error());
    std::vector<std::filesystem::path> files;
    if (!*exists)
        return files;
    std::error_code error;
    // The error_code forms keep the iterator from throwing. A failure to open or advance the
    // folder ends the loop and is reported after it, while an error about a single entry is
    // cleared by the next successful increment and only leaves that entry out.
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
        // is_regular_file looks through a link at its target, so is_symlink has to be asked as
        // well.
        if (entry->is_regular_file(error) && !entry->is_symlink(error))
            files.push_back(entry->path());
    }
    if (error)
        return fail("Cannot read the backups in " + directory.string() + ": " + error.message());
    return files;
}

}

chrono::year_month_day local_date(std::int64_t time_ms)
{
    const std::time_t seconds = static_cast<std::time_t>(time_ms / 1000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    // localtime_r counts years from 1900 and months from 0, so May 2024 arrives as 124 and 4.
    return {chrono::year(local.tm_year + 1900), chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
            chrono::day(static_cast<unsigned>(local.tm_mday))};
}

// With a backup for each day up to Wednesday 2024-05-01, the daily rule keeps May 1 back to April
// 25. The weekly rule picks May 1, April 28, April 21 and April 14, of which the last two are new,
// so nine dates stay. The newest date always counts under both rules, so at most ten are kept.
std::vector<chrono::year_month_day> dates_kept(std::vector<chrono::year_month_day> dates)
{
    std::ranges::sort(dates, std::greater{});
    // unique drops only equal neighbours, so it relies on the sort before it. A repeated date
    // would otherwise use up two of the daily places.
    const auto [first_duplicate, end] = std::ranges::unique(dates);
    dates.erase(first_duplicate, end);
    std::vector<chrono::year_month_day> kept;
    std::vector<chrono::sys_days> weeks;
    for (std::size_t i = 0; i < dates.size(); ++i) {
        const auto week = monday_of(dates[i]);
        // Newest first, so the first date seen of a week is its newest.
        const bool newest_of_week = std::ranges::find(weeks, week) == weeks.end();
        if (newest_of_week)
            weeks.push_back(week);
        // A week takes its place even when the daily rule already keeps its newest date. Weeks
        // past the fourth are still recorded, so weeks.size() goes beyond the limit and their
        // dates no longer qualify.
        const bool weekly = newest_of_week && weeks.size() <= static_cast<std::size_t>(weekly_backups_kept);
        if (i < static_cast<std::size_t>(daily_backups_kept) || weekly)
            kept.push_back(dates[i]);
    }
    return kept;
}

DailyBackups::DailyBackups(const std::filesystem::path& data_dir)
    : m_directory(data_dir / "backups")
{
}

Status DailyBackups::write(const std::filesystem::path& target, std::string_view document) const
{
    auto exists = directory_exists(m_directory);
    if (!exists)
        return fail(exists.error());
    // The folder is made only when there is something to write; listing and reading never create
    // it.
    if (!*exists)
        if (auto made = create_private_directories(m_directory); !made)
            return made;
    if (auto written = replace_file(target, std::nullopt, document); !written)
        return fail(written.error());
    return {};
}

Result<bool> DailyBackups::back_up(chrono::year_month_day today, std::string_view document)
{
    const auto failure = [](const std::string& reason) { return fail("Cannot make the daily backup: " + reason); };
    const auto target = m_directory / file_name(today);
    struct stat info {};
    // A regular file under today's name ends the call at once, so the day's first document is the
    // one that stays and later ones are not written over it.
    if (::lstat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return false;
    if (auto written = write(target, document); !written)
        return failure(written.error());

    // Listed after the write, so today's date takes part in the choice of what to keep. A failure
    // from here on leaves today's backup in place.
    auto backups = list();
    if (!backups)
        return failure(backups.error());
    std::vector<chrono::year_month_day> dates;
    for (const auto& backup : *backups)
        dates.push_back(backup.date);
    const auto kept = dates_kept(std::move(dates));
    for (const auto& backup : *backups) {
        // The one just written stays even when newer dates leave it out: a clock set back would
        // otherwise keep no backup of the notes as they are.
        if (backup.date == today || std::ranges::find(kept, backup.date) != kept.end())
            continue;
        if (auto removed = remove_backup(backup.path); !removed)
            return failure(removed.error());
    }
    return true;
}

Result<std::filesystem::path> DailyBackups::back_up_before(CopyReason why, std::int64_t time_ms, std::string_view document)
{
    const auto failure = [why](const std::string& reason) {
        return fail(std::string(why == CopyReason::before_restore ? "Cannot keep the notes before the restore: "
                                                                  : "Cannot keep the notes before the sync: ")
                    + reason);
    };
    // Two copies within a second each are kept: the later takes the next free second.
    auto target = m_directory / copy_name(why, time_ms);
    // If the name for 14:25:30 is taken, 14:25:31 is tried next. symlink_status makes a link count
    // as taken even when its target is missing.
    for (int later = 1; later < 60 && std::filesystem::exists(std::filesystem::symlink_status(target)); ++later)
        target = m_directory / copy_name(why, time_ms + later * 1000LL);
    if (auto written = write(target, document); !written)
        return failure(written.error());
    auto copies = copies_before_restore();
    if (!copies)
        return failure(copies.error());
    // Restore and sync copies are counted together, newest first, so those from index 4 on are the
    // oldest of both kinds.
    for (std::size_t i = copies_before_restore_kept; i < copies->size(); ++i)
        if (auto removed = remove_backup((*copies)[i]); !removed)
            return failure(removed.error());
    return target;
}

Result<std::vector<Backup>> DailyBackups::list() const
{
    auto files = backup_files(m_directory);
    if (!files)
        return fail(files.error());
    std::vector<Backup> backups;
    // date_named turns away copies made before a restore or sync, along with any stray file, so
    // they never enter the daily rotation.
    for (auto& path : *files)
        if (const auto date = date_named(path.filename().string()))
            backups.push_back({*date, std::move(path)});
    std::ranges::sort(backups, std::greater{}, &Backup::date);
    return backups;
}

Result<std::vector<std::filesystem::path>> DailyBackups::copies_before_restore() const
{
    auto files = backup_files(m_directory);
    if (!files)
        return fail(files.error());
    std::erase_if(*files, [](const auto& path) { return !is_copy_name(path.filename().string()); });
    // The date and the time in the name sort as the moment does, whatever the reason between them.
    std::ranges::sort(*files, std::greater{}, [](const std::filesystem::path& path) {
        // Cuts the reason out of the sort key: notes-2024-05-03-before-sync-142530.json becomes
        // notes-2024-05-03142530.json. With the reason left in, a day's sync copies would all sort
        // as newer than its restore copies. The cuts need the full length of a copy name, so the
        // filter above must run first.
        const auto name = path.filename().string();
        return name.substr(0, name_prefix.size() + 10) + name.substr(name.size() - 6 - name_suffix.size());
    });
    return files;
}

Result<StoreFile> DailyBackups::read(const std::filesystem::path& path) const
{
    const auto failure = [&](const std::string& reason) {
        return fail("Cannot read the backup " + path.string() + ": " + reason);
    };
    auto found = examine_entry(path);
    if (!found)
        return failure(found.error());
    // The outer result says whether the path could be examined, the inner one whether anything is
    // there. An absent file is worded as the system words it.
    if (!*found)
        return failure(std::strerror(ENOENT));
    if ((*found)->refused)
        return failure("not a regular file");
    // Passes on the identity just examined as the one expected, and asks that no link be followed.
    auto bytes = read_file(path, {.expected = (*found)->identity, .follow_link = false});
    if (!bytes)
        return failure(bytes.error());
    auto file = decode_store_file(*bytes);
    if (!file)
        return failure(file.error());
    return file;
}

}
