/*
 * Tests that pin down what the version store keeps, finds, refuses and prunes, through its public
 * calls and the database file behind them. A typical test makes a temporary directory, opens a
 * store with open_store, fills it with append and compares the results, so no test sees another's
 * data. Several first let the store go out of scope, which closes it, and then change or lock
 * history.sqlite3 from outside before opening it again. Failures come back as values, and their
 * text is compared along with the path it names. The pruning tests pass in their own "now", so
 * they do not depend on the real clock.
 */
#include "history/version_store.h"

#include "core/file_io.h"
#include "tests/history/held_history.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <string>

namespace pellora::history {
namespace {

using testing::TempDir;
using pellora::testing::HeldHistory;
namespace fs = std::filesystem;

// Milliseconds, the unit of all times here. The LL makes the product 64-bit, which later sums
// need: 1000 * day is 86,400,000,000, too large for 32 bits.
constexpr std::int64_t day = 24LL * 60 * 60 * 1000;

NoteState state(std::string content, std::string color = "yellow", bool completed = false)
{
    return {.content = std::move(content), .color = std::move(color), .completed = completed};
}

// Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function that
// returns one. The caller owns the store; a call whose result is dropped creates the database and
// closes it again within the same statement.
VersionStore open_store(const fs::path& data_dir)
{
    auto store = VersionStore::open(data_dir);
    EXPECT_TRUE(store) << store.error();
    return std::move(store.value());
}

// Returns the new version's id, or 0 after recording a test failure, so a caller goes on running
// after a failed append.
std::int64_t append(VersionStore& store, std::string_view note_id, std::int64_t time_ms, const NoteState& kept,
                    Reason reason = Reason::editing)
{
    auto id = store.append(note_id, time_ms, kept, reason);
    EXPECT_TRUE(id) << id.error();
    return id.value_or(0);
}

// Runs SQL on the file outside the store, as another program or a damaged disk would leave it.
void run_sql(const fs::path& file, const char* sql)
{
    // sqlite3_open creates a missing file, which the case of the newer database below relies on. A
    // failed ASSERT here leaves only this helper, not the test that called it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST(VersionStore, KeepsVersionsAcrossReopeningAndListsANotesNewestFirstWithShortPreviews)
{
    TempDir temp;
    const auto data_dir = temp.path() / "data";
    // This text and the Chinese one below are both 300 bytes, but 300 and 100 characters. Their
    // previews come to 80 and 240 bytes, which shows that the limit counts characters and does not
    // cut one in half.
    const std::string long_text(100 * 3, 'x');
    const std::string chinese = [] {
        std::string text;
        for (int i = 0; i < 100; ++i)
            text += "便";
        return text;
    }();
    std::int64_t first = 0, second = 0, third = 0;
    {
        // The block closes the store, so everything checked after it has to come from the file.
        auto store = open_store(data_dir);
        first = append(store, "note-a", 1000, state("第一版"), Reason::rest);
        append(store, "note-b", 1500, state("another note"));
        second = append(store, "note-a", 2000, state(chinese, "mint", true), Reason::before_delete);
        third = append(store, "note-a", 3000, state(long_text, "pink"), Reason::before_backup_restore);
    }
    // The test never makes the data directory itself, so both modes are the ones the store chose:
    // access for the owner alone.
    EXPECT_EQ(testing::mode(data_dir), 0700u);
    EXPECT_EQ(testing::mode(data_dir / "history.sqlite3"), 0600u);

    auto store = open_store(data_dir);
    auto listed = store.versions_of("note-a");
    ASSERT_TRUE(listed) << listed.error();
    // The first flag is true only where the preview holds the whole content, as with the three
    // characters of the first version; the second flag is the note's completed state. The version
    // of note-b must not show up.
    const std::vector<VersionSummary> expected{
        {third, 3000, std::string(80, 'x'), false, "pink", false, Reason::before_backup_restore},
        {second, 2000, chinese.substr(0, 80 * 3), false, "mint", true, Reason::before_delete},
        {first, 1000, "第一版", true, "yellow", false, Reason::rest},
    };
    EXPECT_EQ(*listed, expected);

    auto whole = store.version(second);
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(*whole, (Version{second, "note-a", 2000, state(chinese, "mint", true), Reason::before_delete}));
    // An id that was never given out is an error, while a note without versions is an empty list
    // and a success.
    EXPECT_EQ(store.version(third + 100).error(), "Version not found");
    EXPECT_EQ(store.versions_of("no-such-note").value(), std::vector<VersionSummary>{});
}

TEST(VersionStore, TellsWhatANoteLookedLikeAtATime)
{
    TempDir temp;
    auto store = open_store(temp.path());
    append(store, "note-a", 1000, state("one"));
    append(store, "note-b", 1500, state("other"));
    append(store, "note-a", 2000, state("two"));
    append(store, "note-a", 2000, state("two, later the same instant"));
    append(store, "note-a", 3000, state("three"));

    // A version counts from its own instant on: 999 finds nothing, 1000 finds "one". At 1999 the
    // answer is still "one", although note-b has a version at 1500. Two versions share the time
    // 2000, and the one appended last wins.
    const std::pair<std::int64_t, const char*> cases[] = {
        {999, nullptr}, {1000, "one"}, {1999, "one"}, {2000, "two, later the same instant"},
        {2500, "two, later the same instant"}, {3000, "three"}, {1'000'000, "three"},
    };
    for (const auto& [time, content] : cases) {
        auto found = store.at("note-a", time);
        ASSERT_TRUE(found) << found.error();
        // Turns both sides into optional strings, so one comparison covers a missing version and a
        // wrong one. The null check on the expected side matters, since a std::string must not be
        // built from a null pointer.
        const auto content_found = found->has_value() ? std::optional((*found)->state.content) : std::nullopt;
        EXPECT_EQ(content_found, content ? std::optional<std::string>(content) : std::nullopt) << time;
    }
    // A note that has no versions gives a successful result with nothing in it, not an error.
    EXPECT_FALSE(store.at("note-c", 5000).value().has_value());
}

TEST(VersionStore, AFileItCannotUseIsAnErrorNamingItAndIsLeftAsItWas)
{
    struct Case {
        const char* name;
        // Puts the unusable thing in place of history.sqlite3, in a directory that already exists.
        std::function<void(const fs::path& data_dir)> make;
        std::string reason;
    };
    const std::string garbage(8192, 'g');
    // Each case has to fail for its own reason. The newer database has no tables at all, so it
    // must be refused by its user_version. The link's target does not exist, so following the link
    // could create it. An ordinary open of the FIFO for reading would wait for a writer, so a
    // store that did that would hang here.
    const Case cases[] = {
        {"not a database",
         [&](const fs::path& dir) { std::ofstream(dir / "history.sqlite3") << garbage; },
         "file is not a database"},
        {"a database from a newer build",
         [](const fs::path& dir) { run_sql(dir / "history.sqlite3", "PRAGMA user_version = 2;"); },
         "made by a newer version of Pellora"},
        {"a symbolic link",
         [](const fs::path& dir) { fs::create_symlink(dir / "elsewhere.sqlite3", dir / "history.sqlite3"); },
         "Too many levels of symbolic links"},
        {"a directory",
         [](const fs::path& dir) { fs::create_directory(dir / "history.sqlite3"); },
         "Is a directory"},
        {"a FIFO", [](const fs::path& dir) { ASSERT_EQ(::mkfifo((dir / "history.sqlite3").c_str(), 0600), 0); },
         "not a regular file"},
    };
    for (const auto& c : cases) {
        TempDir temp;
        c.make(temp.path());
        const auto file = temp.path() / "history.sqlite3";
        // Reads regular files only, because reading the FIFO would block. For the directory, the
        // FIFO and the dangling link both snapshots are empty, and just the error and the check on
        // the link's target say anything.
        const auto contents = [&] { return fs::is_regular_file(file) ? read_file(file).value_or("") : ""; };
        const auto before = contents();
        auto store = VersionStore::open(temp.path());
        ASSERT_FALSE(store) << c.name;
        EXPECT_EQ(store.error(), "Cannot open the history " + file.string() + ": " + c.reason) << c.name;
        EXPECT_EQ(contents(), before) << c.name;
        // Shows that the store did not create the database through the symbolic link.
        EXPECT_FALSE(fs::exists(temp.path() / "elsewhere.sqlite3")) << c.name;
    }
}

TEST(VersionStore, ADataDirectoryThatCannotBeMadeIsAnError)
{
    TempDir temp;
    // A regular file where the directory should be: every write fails, for root too.
    std::ofstream(temp.path() / "blocker") << "not a directory";
    // The message has to name both the database that was wanted and the directory that could not
    // be made.
    const auto data_dir = temp.path() / "blocker" / "data";
    auto store = VersionStore::open(data_dir);
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error(), "Cannot open the history " + (data_dir / "history.sqlite3").string() + ": cannot create " +
                                 data_dir.string() + ": Not a directory");
}

TEST(VersionStore, DamageFoundLaterIsAnErrorValue)
{
    TempDir temp;
    const auto file = temp.path() / "history.sqlite3";
    {
        // Closing the store before the damage means that the bytes are changed in a file this test
        // no longer has open.
        auto store = open_store(temp.path());
        for (int i = 0; i < 200; ++i)
            append(store, "note-a", i, state(std::string(2000, 'a')));
    }
    // Overwrites the pages after the schema's, which opening does not read.
    {
        // Opening for both in and out keeps the existing contents; out alone would empty the file.
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        // With pages of 4096 bytes this skips three pages and overwrites the next 64, or 262,144
        // bytes. The 200 versions hold 400,000 bytes of text, so the noise lands within the stored
        // data and does not lengthen the file.
        out.seekp(3 * 4096);
        const std::string noise(64 * 4096, '\xA5');
        out.write(noise.data(), static_cast<std::streamsize>(noise.size()));
    }
    auto store = VersionStore::open(temp.path());
    // Opening has to succeed, or the test would show nothing about damage that is met later.
    ASSERT_TRUE(store) << store.error();
    auto listed = store->versions_of("note-a");
    ASSERT_FALSE(listed);
    // Only the start of the message is fixed, since the rest depends on what SQLite stumbles over
    // first.
    EXPECT_TRUE(listed.error().starts_with("Cannot read the history " + file.string() + ": ")) << listed.error();
    // The check may fail or may report the damage, and both pass; only a plain "ok" is wrong.
    EXPECT_NE(store->integrity_check().value_or("an error"), "ok");
}

TEST(VersionStore, ARowItCannotReadIsAnErrorNamingWhatIsWrong)
{
    TempDir temp;
    const auto file = temp.path() / "history.sqlite3";
    // Creates the file and its tables, then closes at once, so that the row can be inserted from
    // outside.
    open_store(temp.path());
    run_sql(file, "INSERT INTO versions (note_id, time_ms, content, color, completed, reason) "
                  "VALUES ('note-a', 1, 'text', 'yellow', 0, 'merged')");
    auto store = open_store(temp.path());
    const std::string expected = "Cannot read the history " + file.string() + ": unknown reason \"merged\"";
    // The table accepts the unknown reason, so it comes to light when the row is read. Both ways
    // of reading must report it rather than skip the row.
    EXPECT_EQ(store.versions_of("note-a").error(), expected);
    EXPECT_EQ(store.at("note-a", 1).error(), expected);
}

// Pruning by age: each note's versions, one every `spacing` days up to now.
TEST(VersionStore, PruningDropsVersionsOlderThanThirtyDaysButKeepsEachNotesNewestTwenty)
{
    struct Case {
        const char* name;
        int versions;
        std::int64_t spacing_days;
        std::size_t kept;
    };
    // A version stays if it is at most thirty days old or among its note's newest twenty. One a
    // day for ninety days has ages from 0 to 89 days; those from 0 to 30 stay, which makes 31, so
    // an age of exactly thirty days is still kept. With 25 versions three days apart only 11 are
    // recent enough, and the count of twenty decides.
    const Case cases[] = {
        {"all within thirty days", 40, 0, 40},
        {"old, but fewer than twenty", 5, 10, 5},
        {"old beyond the newest twenty", 25, 3, 20},
        {"within thirty days beyond twenty", 30, 1, 30},
        {"one a day for ninety days", 90, 1, 31},
    };
    TempDir temp;
    // All cases share one store as separate notes, so a limit applied to the whole history instead
    // of to each note would show.
    auto store = open_store(temp.path());
    const std::int64_t now = 1000 * day;
    for (const auto& c : cases)
        for (int i = 0; i < c.versions; ++i)
            append(store, c.name, now - (c.versions - 1 - i) * c.spacing_days * day, state(std::to_string(i)));
    auto removed = store.prune(now);
    ASSERT_TRUE(removed) << removed.error();

    std::int64_t expected_removed = 0;
    for (const auto& c : cases) {
        auto listed = store.versions_of(c.name);
        ASSERT_TRUE(listed) << listed.error();
        EXPECT_EQ(listed->size(), c.kept) << c.name;
        // The newest stay.
        EXPECT_EQ(listed->front().preview, std::to_string(c.versions - 1)) << c.name;
        // The previews are the versions' numbers, so the two ends show which ones stayed: for
        // ninety daily versions, 89 at the front and 90 - 31 = 59 at the back.
        EXPECT_EQ(listed->back().preview, std::to_string(c.versions - static_cast<int>(c.kept))) << c.name;
        expected_removed += c.versions - static_cast<std::int64_t>(c.kept);
    }
    EXPECT_EQ(*removed, expected_removed);
}

TEST(VersionStore, PruningKeepsTheHistoryWithinItsBudgetOldestFirstAndShrinksTheFile)
{
    TempDir temp;
    const auto file = temp.path() / "history.sqlite3";
    // Times are i * 1000 + note, different for every version, so a time identifies one version
    // later on. All lie within thirty seconds, so age removes none of them and only the budget
    // does.
    auto store = open_store(temp.path());
    // 20 notes, 30 versions each of 4 KB, all recent: about 2.4 MB.
    for (int i = 0; i < 30; ++i)
        for (int note = 0; note < 20; ++note)
            append(store, "note-" + std::to_string(note), i * 1000 + note, state(std::string(4000, 'a' + note % 26)));
    // The database and its write-ahead log.
    const auto on_disk = [&] {
        // Counts the log as well, since a smaller main file would prove little if the pages had
        // only moved to the log.
        const auto log = fs::path(file.string() + "-wal");
        return fs::file_size(file) + (fs::exists(log) ? fs::file_size(log) : 0);
    };
    const auto before = on_disk();

    const PruneLimits limits{.byte_budget = 512 * 1024};
    auto removed = store.prune(30'000, limits);
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_GT(*removed, 0);
    EXPECT_LE(store.used_bytes().value(), limits.byte_budget);
    EXPECT_LE(on_disk(), static_cast<std::uintmax_t>(limits.byte_budget) + 64 * 1024);
    EXPECT_LT(on_disk(), before);

    // Every note keeps its newest version, and every version that went is older than every other
    // one left.
    std::vector<std::int64_t> left;
    for (int note = 0; note < 20; ++note) {
        auto listed = store.versions_of("note-" + std::to_string(note));
        ASSERT_TRUE(listed && !listed->empty());
        EXPECT_EQ(listed->front().time_ms, 29 * 1000 + note);
        // Skips the newest version of each note, which stays whatever its age and so is outside
        // the oldest-first order.
        for (std::size_t i = 1; i < listed->size(); ++i)
            left.push_back((*listed)[i].time_ms);
    }
    // The versions left, the 20 newest and the removed ones must add up to the 20 * 30 that were
    // appended.
    EXPECT_EQ(static_cast<std::int64_t>(left.size()) + 20 + *removed, 600);
    ASSERT_FALSE(left.empty()) << "the budget left no room; the order was not tested";
    // Finds what was removed as the times that are no longer listed. The last round, i = 29, is
    // left out because it holds each note's newest version.
    std::int64_t newest_removed = -1;
    for (int i = 0; i < 29; ++i)
        for (int note = 0; note < 20; ++note)
            if (std::ranges::find(left, i * 1000 + note) == left.end())
                newest_removed = std::max<std::int64_t>(newest_removed, i * 1000 + note);
    EXPECT_LT(newest_removed, std::ranges::min(left));
}

TEST(VersionStore, ABudgetTooSmallForEveryNotesNewestKeepsThoseAndStops)
{
    TempDir temp;
    auto store = open_store(temp.path());
    for (int i = 0; i < 3; ++i)
        for (int note = 0; note < 5; ++note)
            append(store, "note-" + std::to_string(note), i * 10 + note, state(std::string(10000, 'z')));
    // One byte can never be met. Pruning still succeeds: it removes two of the three versions of
    // each of the five notes, ten in all, and stops at the newest ones.
    auto removed = store.prune(100, {.byte_budget = 1});
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(*removed, 10);
    for (int note = 0; note < 5; ++note)
        EXPECT_EQ(store.versions_of("note-" + std::to_string(note)).value().size(), 1u);
}

TEST(VersionStore, LargeNotesGiveUpTheirOwnVersionsBeforeTheOtherNotesLoseAny)
{
    TempDir temp;
    auto store = open_store(temp.path());
    constexpr std::int64_t now = 1000 * day;
    constexpr int local_notes = 10, local_versions = 20, large_notes = 30;
    // The notes of this computer, each with twenty versions of 200 bytes kept over the last day.
    for (int i = 0; i < local_versions; ++i)
        for (int note = 0; note < local_notes; ++note)
            append(store, "local-" + std::to_string(note), now - day + i * 1000 + note,
                   state(std::string(200, static_cast<char>('a' + i))));
    // Then thirty large notes arrive from another computer and change twice there: each change keeps
    // the state it replaced. A tenth of the real sizes: notes of 2 MB, a budget of 50 MB, 1 MB spared.
    const PruneLimits limits{.byte_budget = 5 * 1024 * 1024, .spared_version_bytes = 100 * 1024};
    const std::string large(200 * 1024, 'L');
    for (int change = 0; change < 2; ++change)
        for (int note = 0; note < large_notes; ++note)
            append(store, "large-" + std::to_string(note), now - 1000 + change * 100 + note, state(large));

    auto removed = store.prune(now, limits);
    ASSERT_TRUE(removed) << removed.error();
    // A failed reading counts as one byte over the budget, so it fails the comparison.
    EXPECT_LE(store.used_bytes().value_or(limits.byte_budget + 1), limits.byte_budget);
    for (int note = 0; note < local_notes; ++note)
        EXPECT_EQ(store.versions_of("local-" + std::to_string(note)).value().size(), std::size_t{local_versions})
            << "local note " << note;
    // The large notes lose their older versions first, then as few of their newest as the budget asks.
    std::int64_t large_kept = 0;
    for (int note = 0; note < large_notes; ++note) {
        const auto kept = store.versions_of("large-" + std::to_string(note)).value().size();
        // Unlike small notes, a large note may lose even its newest version.
        EXPECT_LE(kept, 1u) << "large note " << note;
        large_kept += static_cast<std::int64_t>(kept);
    }
    // Dropping each large note's older version leaves 30 * 204,800 = 6,144,000 bytes, still over
    // the budget of 5,242,880. With 25 of them left, the text including the 40,000 local bytes is
    // 5,160,000. The bound of 20 leaves room for what the database itself takes up.
    EXPECT_GE(large_kept, 20) << "more went than the budget asked";
    EXPECT_EQ(*removed, 2 * large_notes - large_kept);
}

TEST(VersionStore, PruningGoesByTheOrderVersionsWereKeptNotByTheirTimes)
{
    constexpr std::int64_t now = 1000 * day;
    constexpr std::int64_t year = 365 * day;
    const auto run = [](std::int64_t first, int count, std::int64_t spacing) {
        std::vector<std::int64_t> times;
        for (int i = 0; i < count; ++i)
            times.push_back(first + i * spacing);
        return times;
    };
    const auto joined = [](std::vector<std::int64_t> a, const std::vector<std::int64_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        // In the order they were kept.
        std::vector<std::int64_t> times;
        // Which of them stay, by their place in that order.
        std::vector<std::size_t> kept;
    };
    // Covers from up to but not including to, so places(10, 30) is twenty places.
    const auto places = [](std::size_t from, std::size_t to) {
        std::vector<std::size_t> found;
        for (std::size_t i = from; i < to; ++i)
            found.push_back(i);
        return found;
    };
    // In the first case all 30 versions are older than thirty days, and the five dated a year back
    // were kept last, so they belong to the newest twenty; sorted by time they would go first. In
    // the second, the versions dated a year back were kept after ones five days old, so they count
    // as no older than those and all forty stay.
    const Case cases[] = {
        {"old versions, then a few while the clock was a year behind: the newest twenty kept stay",
         joined(run(now - 100 * day, 25, day), run(now - year, 5, 60'000)), places(10, 30)},
        {"recent versions, then many while the clock was a year behind: none is older than the recent ones",
         joined(run(now - 5 * day, 10, 60'000), run(now - year, 30, 60'000)), places(0, 40)},
        {"the clock right all along", run(now - 100 * day, 40, day), places(20, 40)},
    };
    for (const auto& c : cases) {
        TempDir temp;
        auto store = open_store(temp.path());
        // Translates a place in the keeping order into the id the store gave, which is what the
        // listing is compared by.
        std::vector<std::int64_t> ids;
        for (std::size_t i = 0; i < c.times.size(); ++i)
            ids.push_back(append(store, "note-a", c.times[i], state(std::to_string(i))));
        ASSERT_TRUE(store.prune(now)) << c.name;
        const auto listed = store.versions_of("note-a");
        ASSERT_TRUE(listed) << listed.error();
        std::set<std::int64_t> left;
        for (const auto& version : *listed)
            left.insert(version.id);
        std::set<std::int64_t> expected;
        for (std::size_t place : c.kept)
            expected.insert(ids[place]);
        EXPECT_EQ(left, expected) << c.name;
    }
}

TEST(VersionStore, AnotherProgramHoldingTheHistoryIsABusyFailureUntilItLetsGo)
{
    TempDir temp;
    const auto file = temp.path() / "history.sqlite3";
    // Has the result type that append and prune share, so both can be compared with it whole;
    // opening has another value type, so there only the message is compared.
    const Result<std::int64_t> busy = fail(std::string(errors::history_busy) + ": " + file.string());
    open_store(temp.path());
    {
        // An exclusive lock keeps even opening from working, while the write lock further down
        // stops only writers.
        HeldHistory held(file, pellora::testing::exclusive_lock);
        auto opened = VersionStore::open(temp.path());
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), busy.error());
    }

    auto store = open_store(temp.path());
    append(store, "note-a", 1, state("one"));
    {
        HeldHistory held(file, pellora::testing::write_lock);
        EXPECT_EQ(store.append("note-a", 2, state("two"), Reason::editing), busy);
        EXPECT_EQ(store.prune(2), busy);
        // What only reads goes on.
        EXPECT_EQ(store.versions_of("note-a").value_or(std::vector<VersionSummary>{}).size(), 1u);
        EXPECT_TRUE(VersionStore::open(temp.path()));
    }
    append(store, "note-a", 3, state("three"));
    // Two versions, "one" and "three": the append refused as busy left nothing behind.
    EXPECT_EQ(store.versions_of("note-a").value_or(std::vector<VersionSummary>{}).size(), 2u);
    EXPECT_TRUE(is_busy(busy.error()));
    EXPECT_FALSE(is_busy("Cannot write the history " + file.string() + ": disk I/O error"));
}

}
}
