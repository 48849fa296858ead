/*
 * Runs the daily backups on real files in a temporary directory, and the rule that picks the
 * surviving days on plain lists of dates. Fixture tests write through back_up or back_up_before,
 * which also rotate old files out, then inspect the result through the listings and the files
 * themselves. Dates and moments are passed in by the caller, so months of use run without waiting
 * on a clock. Tests that need a certain time zone change TZ for the whole process and put it back
 * afterwards.
 */
#include "history/daily_backups.h"

#include "core/file_io.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace pellora::history {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;
namespace chrono = std::chrono;
using chrono::year_month_day;

constexpr year_month_day date(int y, unsigned m, unsigned d)
{
    return {chrono::year(y), chrono::month(m), chrono::day(d)};
}

// Oldest first. Adding in sys_days counts real days and so carries over month ends: 60 days from
// 2026-01-18 end on 2026-03-18.
std::vector<year_month_day> days(year_month_day first, int count)
{
    std::vector<year_month_day> found;
    for (int i = 0; i < count; ++i)
        found.emplace_back(chrono::sys_days(first) + chrono::days(i));
    return found;
}

// The content goes into the JSON unescaped, so it must hold no quote, backslash or control
// character. The rest is constant, which lets a test compare a whole file with the text it handed
// in.
std::string notes_with(const std::string& content)
{
    return R"({
  "notes": [
    {
      "id": "note-1",
      "content": ")" + content + R"(",
      "color": "yellow",
      "x": 0,
      "y": 0,
      "width": 300,
      "height": 220,
      "pinned": false,
      "hidden": false,
      "completed": false,
      "createdAt": 1,
      "updatedAt": 1
    }
  ]
})";
}

class DailyBackupsTest : public ::testing::Test {
protected:
    // Keeps the order of list(), so comparisons also check that the newest comes first. A failed
    // listing is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
    // value, and yields an empty vector.
    std::vector<year_month_day> listed_dates()
    {
        auto listed = backups.list();
        EXPECT_TRUE(listed) << listed.error();
        std::vector<year_month_day> dates;
        for (const auto& backup : listed.value_or(std::vector<Backup>{}))
            dates.push_back(backup.date);
        return dates;
    }

    // Must stay above backups: members are initialised in this order, and backups needs the path.
    TempDir temp;
    DailyBackups backups{temp.path()};
};

TEST(DailyBackupRotation, KeepsTheNewestSevenDaysAndTheNewestOfTheFourNewestWeeks)
{
    // 2026-03-18 is a Wednesday; 03-01, 03-08 and 03-15 are Sundays.
    struct Case {
        const char* name;
        std::vector<year_month_day> dates;
        std::vector<year_month_day> kept;
    };
    // Expected dates are newest first, whatever the input order. Weeks run Monday to Sunday, and
    // weekly picks may coincide with dailies. For sixty days in a row the dailies are 03-18 back
    // to 03-12; the four newest weeks give 03-18, 03-15, 03-08 and 03-01, of which only the last
    // two are extra, so nine stay. In the last case 02-26 stays as its week's newest, while 02-24
    // goes.
    const Case cases[] = {
        {"none", {}, {}},
        {"fewer than seven", {date(2026, 3, 18), date(2026, 3, 2)}, {date(2026, 3, 18), date(2026, 3, 2)}},
        {"sixty days in a row",
         days(date(2026, 1, 18), 60),
         {date(2026, 3, 18), date(2026, 3, 17), date(2026, 3, 16), date(2026, 3, 15), date(2026, 3, 14),
          date(2026, 3, 13), date(2026, 3, 12), date(2026, 3, 8), date(2026, 3, 1)}},
        {"days far apart, one a week",
         {date(2026, 3, 18), date(2026, 3, 11), date(2026, 3, 4), date(2026, 2, 25), date(2026, 2, 18),
          date(2026, 2, 11), date(2026, 2, 4), date(2026, 1, 28), date(2026, 1, 21)},
         {date(2026, 3, 18), date(2026, 3, 11), date(2026, 3, 4), date(2026, 2, 25), date(2026, 2, 18),
          date(2026, 2, 11), date(2026, 2, 4)}},
        {"a week's newest across the new year (ISO week 1 of 2027 starts on 2026-12-28)",
         {date(2027, 1, 2), date(2026, 12, 28), date(2026, 12, 27), date(2026, 12, 1), date(2026, 11, 30),
          date(2026, 11, 2), date(2026, 10, 27), date(2026, 10, 26), date(2026, 10, 25), date(2026, 10, 24)},
         {date(2027, 1, 2), date(2026, 12, 28), date(2026, 12, 27), date(2026, 12, 1), date(2026, 11, 30),
          date(2026, 11, 2), date(2026, 10, 27)}},
        {"dailies spent, weeklies reach back",
         {date(2026, 3, 18), date(2026, 3, 17), date(2026, 3, 16), date(2026, 3, 15), date(2026, 3, 14),
          date(2026, 3, 13), date(2026, 3, 12), date(2026, 3, 11), date(2026, 3, 10), date(2026, 3, 3),
          date(2026, 2, 26), date(2026, 2, 24)},
         {date(2026, 3, 18), date(2026, 3, 17), date(2026, 3, 16), date(2026, 3, 15), date(2026, 3, 14),
          date(2026, 3, 13), date(2026, 3, 12), date(2026, 3, 3), date(2026, 2, 26)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dates_kept(c.dates), c.kept) << c.name;
}

TEST(DailyBackupRotation, TheLocalDayFollowsTheTimeZone)
{
    // Copied into a string next, because setenv may invalidate the pointer from getenv.
    const char* saved = ::getenv("TZ");
    const std::string restore = saved ? saved : "";
    // 2026-03-18 23:30 UTC.
    const std::int64_t moment = 1'773'876'600'000;
    // POSIX zone strings give the hours to add to local time to reach UTC, so CST-8 lies east:
    // 23:30 UTC is already 07:30 on the 19th there, but 18:30 on the 18th under EST5.
    const std::pair<const char*, year_month_day> cases[] = {
        {"UTC", date(2026, 3, 18)}, {"CST-8", date(2026, 3, 19)}, {"EST5", date(2026, 3, 18)}, {"HST10", date(2026, 3, 18)}};
    for (const auto& [zone, expected] : cases) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        EXPECT_EQ(local_date(moment), expected) << zone;
    }
    if (saved)
        ::setenv("TZ", restore.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST_F(DailyBackupsTest, TheFirstChangeOfADayKeepsTheNotesAsTheyWerePrivately)
{
    // True means a backup was written, false that the day already had one. The 18th must still
    // hold the morning's text after the second call.
    EXPECT_EQ(backups.back_up(date(2026, 3, 18), notes_with("morning")), Result<bool>(true));
    EXPECT_EQ(backups.back_up(date(2026, 3, 18), notes_with("noon")), Result<bool>(false)) << "today's is there";
    EXPECT_EQ(backups.back_up(date(2026, 3, 19), notes_with("noon")), Result<bool>(true));

    EXPECT_EQ(testing::mode(backups.directory()), 0700u);
    EXPECT_EQ(testing::entries(backups.directory()),
              (std::vector<std::string>{"notes-2026-03-18.json", "notes-2026-03-19.json"}));
    auto listed = backups.list();
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[0], (Backup{date(2026, 3, 19), backups.directory() / "notes-2026-03-19.json"}));
    EXPECT_EQ(testing::mode((*listed)[0].path), 0600u);
    EXPECT_EQ(read_file((*listed)[1].path).value_or(""), notes_with("morning"));
    auto read = backups.read((*listed)[0].path);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->notes.at(0).content, "noon");
}

TEST_F(DailyBackupsTest, RotationAcrossTwoMonthsOfDailyUseLeavesSevenDailiesAndTheWeeklies)
{
    // Each call rotates, so the survivors come through sixty prunings in a row, not one pass over
    // the full list as in the table above.
    for (const auto& day : days(date(2026, 1, 18), 60))
        ASSERT_EQ(backups.back_up(day, notes_with("day")), Result<bool>(true));
    EXPECT_EQ(listed_dates(), (std::vector<year_month_day>{date(2026, 3, 18), date(2026, 3, 17), date(2026, 3, 16),
                                                           date(2026, 3, 15), date(2026, 3, 14), date(2026, 3, 13),
                                                           date(2026, 3, 12), date(2026, 3, 8), date(2026, 3, 1)}));
}

TEST_F(DailyBackupsTest, RotationNeverRemovesTheBackupItHasJustWritten)
{
    // A month of backups written while the clock was right; now it reads a year behind, so every
    // one of them is newer than today.
    for (const auto& day : days(date(2026, 11, 19), 30))
        ASSERT_EQ(backups.back_up(day, notes_with("then")), Result<bool>(true));
    // Nine remain: 12-18 back to 12-12, then 12-06 and 11-29 as the newest of earlier weeks. They
    // fill the seven daily and four weekly places, so a date in 2025 earns none by its age.
    const auto later = listed_dates();

    ASSERT_EQ(backups.back_up(date(2025, 12, 18), notes_with("now")), Result<bool>(true));
    EXPECT_EQ(read_file(backups.directory() / "notes-2025-12-18.json").value_or(""), notes_with("now"));
    // The next day's takes its place; those written while the clock was right stay.
    ASSERT_EQ(backups.back_up(date(2025, 12, 19), notes_with("the next day")), Result<bool>(true));
    auto expected = later;
    // Last, because the list is newest first. 2025-12-18 is gone: only the backup just written is
    // spared.
    expected.push_back(date(2025, 12, 19));
    EXPECT_EQ(listed_dates(), expected);
}

TEST_F(DailyBackupsTest, CopiesBeforeARestoreStandApartFromTheDailiesAndTheNewestFourStay)
{
    ASSERT_EQ(backups.back_up(date(2026, 3, 1), notes_with("daily")), Result<bool>(true));
    // 2026-03-02 09:00:00 UTC onwards, a restore an hour.
    const std::int64_t first = 1'772'442'000'000;
    // An optional tells an unset TZ from a set one. The zone is pinned to UTC because the copies'
    // names carry the local time, as in 090000.
    const auto zone = ::getenv("TZ") ? std::optional<std::string>(::getenv("TZ")) : std::nullopt;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    std::vector<fs::path> made;
    for (int i = 0; i < 6; ++i) {
        auto copy = backups.back_up_before(CopyReason::before_restore, first + i * 3'600'000LL, notes_with("before " + std::to_string(i)));
        ASSERT_TRUE(copy) << copy.error();
        made.push_back(*copy);
    }
    if (zone)
        ::setenv("TZ", zone->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();

    EXPECT_EQ(made[0].filename(), "notes-2026-03-02-before-restore-090000.json");
    EXPECT_EQ(testing::mode(made[5]), 0600u);
    // The six copies run from 09:00 to 14:00; those of 09:00 and 10:00 have been rotated out.
    EXPECT_EQ(backups.copies_before_restore(), (Result<std::vector<fs::path>>(std::vector{made[5], made[4], made[3], made[2]})));
    EXPECT_EQ(read_file(made[5]).value_or(""), notes_with("before 5"));
    // Neither rotation touches the other's files.
    EXPECT_EQ(listed_dates(), std::vector<year_month_day>{date(2026, 3, 1)});
    for (const auto& day : days(date(2026, 3, 2), 30))
        ASSERT_EQ(backups.back_up(day, notes_with("day")), Result<bool>(true));
    EXPECT_EQ(backups.copies_before_restore().value_or(std::vector<fs::path>{}).size(), 4u);
}

TEST_F(DailyBackupsTest, ItLeavesAloneWhatIsNotABackupAndDeletingTheFolderLosesNothing)
{
    ASSERT_EQ(backups.back_up(date(2026, 3, 1), notes_with("kept")), Result<bool>(true));
    // Near misses of the two name patterns: a day that does not exist, a month without its zero,
    // an added suffix, a time of four digits instead of six.
    for (const char* name : {"notes-2026-02-30.json", "notes-2026-3-02.json", "my notes.txt", "notes-2020-01-01.json.bak",
                             "notes-2026-02-30-before-restore-120000.json", "notes-2026-03-01-before-restore-1200.json"})
        std::ofstream(backups.directory() / name) << "mine";
    // A folder with a well-formed backup name; its 2019 date would make it the first to go if the
    // name alone decided.
    fs::create_directory(backups.directory() / "notes-2019-01-01.json");
    for (const auto& day : days(date(2026, 3, 2), 20))
        ASSERT_EQ(backups.back_up(day, notes_with("kept")), Result<bool>(true));
    // One second apart, because the names go down to the second and each copy needs its own.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(backups.back_up_before(CopyReason::before_restore, 1'772'442'000'000 + i * 1000LL, notes_with("kept")));
    for (const char* name : {"notes-2026-02-30.json", "notes-2026-3-02.json", "my notes.txt", "notes-2020-01-01.json.bak",
                             "notes-2019-01-01.json", "notes-2026-02-30-before-restore-120000.json",
                             "notes-2026-03-01-before-restore-1200.json"})
        EXPECT_TRUE(fs::exists(backups.directory() / name)) << name;

    fs::remove_all(backups.directory());
    // A missing folder lists as empty, not as an error, and the next backup creates it again.
    EXPECT_EQ(listed_dates(), std::vector<year_month_day>{});
    EXPECT_EQ(backups.back_up(date(2026, 3, 22), notes_with("kept")), Result<bool>(true));
    EXPECT_EQ(listed_dates(), std::vector<year_month_day>{date(2026, 3, 22)});
}

TEST_F(DailyBackupsTest, WhatCannotBeWrittenOrReadIsAnErrorAndNeverFollowsALink)
{
    // A file where the folder should be: every write fails, for root too.
    std::ofstream(backups.directory()) << "in the way";
    auto blocked = backups.back_up(date(2026, 3, 18), notes_with("safe"));
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), "Cannot make the daily backup: Cannot read the backups in " +
                                   backups.directory().string() + ": not a directory");
    EXPECT_FALSE(backups.list());
    auto no_copy = backups.back_up_before(CopyReason::before_restore, 1'772'442'000'000, notes_with("safe"));
    ASSERT_FALSE(no_copy);
    EXPECT_TRUE(no_copy.error().starts_with("Cannot keep the notes before the restore: ")) << no_copy.error();
    fs::remove(backups.directory());

    // A link in today's place is not written through.
    fs::create_directory(backups.directory());
    const auto elsewhere = temp.path() / "elsewhere.json";
    std::ofstream(elsewhere) << "someone else's";
    fs::create_symlink(elsewhere, backups.directory() / "notes-2026-03-18.json");
    // This tests the Result, not the bool inside it: a Result holding false would count as true
    // here. So the link must give an error, not pass for a backup already made today.
    EXPECT_FALSE(backups.back_up(date(2026, 3, 18), notes_with("safe")));
    EXPECT_EQ(read_file(elsewhere).value_or(""), "someone else's");
    EXPECT_EQ(listed_dates(), std::vector<year_month_day>{});

    // A damaged backup reads as an error naming it.
    const auto damaged = backups.directory() / "notes-2026-03-17.json";
    std::ofstream(damaged) << "{\"notes\": [";
    auto read = backups.read(damaged);
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().starts_with("Cannot read the backup " + damaged.string() + ": ")) << read.error();
}

}
}
