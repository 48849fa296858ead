#include "history/daily_backups.h"

#include "core/file_io.h"

#include <sys/stat.h>

#include <algorithm>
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
    const auto date = name.substr(name_prefix.size(), 10);
    for (std::size_t i = 0; i < date.size(); ++i)
        if ((i == 4 || i == 7) ? date[i] != '-' : (date[i] < '0' || date[i] > '9'))
            return std::nullopt;
    const auto number = [&](std::size_t from, std::size_t length) {
        int value = 0;
        for (char digit : date.substr(from, length))
            value = value * 10 + (digit - '0');
        return value;
    };
    const chrono::year_month_day parsed{chrono::year(number(0, 4)), chrono::month(static_cast<unsigned>(number(5, 2))),
                                        chrono::day(static_cast<unsigned>(number(8, 2)))};
    return parsed.ok() ? std::optional(parsed) : std::nullopt;
}

chrono::sys_days monday_of(chrono::year_month_day date)
{
    const chrono::sys_days day(date);
    return day - chrono::days(chrono::weekday(day).iso_encoding() - 1);
}

// The folder itself, never a link to one elsewhere.
Result<bool> directory_exists(const std::filesystem::path& directory)
{
    struct stat info {};
    if (::lstat(directory.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return false;
        return fail("Cannot read the backups in " + directory.string() + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(info.st_mode))
        return fail("Cannot read the backups in " + directory.string() + ": not a directory");
    return true;
}

}

chrono::year_month_day local_date(std::int64_t time_ms)
{
    const std::time_t seconds = static_cast<std::time_t>(time_ms / 1000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    return {chrono::year(local.tm_year + 1900), chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
            chrono::day(static_cast<unsigned>(local.tm_mday))};
}

std::vector<chrono::year_month_day> dates_kept(std::vector<chrono::year_month_day> dates)
{
    std::ranges::sort(dates, std::greater{});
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
        const bool weekly = newest_of_week && weeks.size() <= static_cast<std::size_t>(weekly_backups_kept);
        if (i < static_cast<std::size_t>(daily_backups_kept) || weekly)
            kept.push_back(dates[i]);
    }
    return kept;
}

DailyBackups::DailyBackups(const std::filesystem::path& data_dir)
    : m_notes_file(data_dir / "notes.json")
    , m_directory(data_dir / "backups")
{
}

Result<bool> DailyBackups::back_up_before_change(chrono::year_month_day today)
{
    const auto failure = [](const std::string& reason) { return fail("Cannot make the daily backup: " + reason); };
    const auto target = m_directory / file_name(today);
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return false;

    auto notes = find_regular_file(m_notes_file);
    if (!notes)
        return failure(notes.error());
    if (!*notes)
        return false;
    auto bytes = read_file((*notes)->path, (*notes)->identity);
    if (!bytes)
        return failure(bytes.error());

    auto exists = directory_exists(m_directory);
    if (!exists)
        return failure(exists.error());
    if (!*exists)
        if (auto made = create_private_directories(m_directory); !made)
            return failure(made.error());
    if (auto written = replace_file(target, std::nullopt, *bytes); !written)
        return failure(written.error());

    auto backups = list();
    if (!backups)
        return failure(backups.error());
    std::vector<chrono::year_month_day> dates;
    for (const auto& backup : *backups)
        dates.push_back(backup.date);
    const auto kept = dates_kept(std::move(dates));
    for (const auto& backup : *backups) {
        if (std::ranges::find(kept, backup.date) != kept.end())
            continue;
        if (::unlink(backup.path.c_str()) != 0 && errno != ENOENT)
            return failure("cannot remove " + backup.path.string() + ": " + std::strerror(errno));
    }
    return true;
}

Result<std::vector<Backup>> DailyBackups::list() const
{
    auto exists = directory_exists(m_directory);
    if (!exists)
        return fail(exists.error());
    std::vector<Backup> backups;
    if (!*exists)
        return backups;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(m_directory, error), end; !error && entry != end;
         entry.increment(error)) {
        const auto date = date_named(entry->path().filename().string());
        if (date && entry->is_regular_file(error) && !entry->is_symlink(error))
            backups.push_back({*date, entry->path()});
    }
    if (error)
        return fail("Cannot read the backups in " + m_directory.string() + ": " + error.message());
    std::ranges::sort(backups, std::greater{}, &Backup::date);
    return backups;
}

Result<StoreFile> DailyBackups::read(const Backup& backup) const
{
    const auto failure = [&](const std::string& reason) {
        return fail("Cannot read the backup " + backup.path.string() + ": " + reason);
    };
    struct stat info {};
    if (::lstat(backup.path.c_str(), &info) != 0)
        return failure(std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return failure("not a regular file");
    auto bytes = read_file(backup.path, FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                                                     static_cast<std::uint64_t>(info.st_ino)});
    if (!bytes)
        return failure(bytes.error());
    auto file = decode_store_file(*bytes);
    if (!file)
        return failure(file.error());
    return file;
}

}
