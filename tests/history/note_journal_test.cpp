#include "history/note_journal.h"

#include "core/file_io.h"
#include "tests/history/held_history.h"
#include "tests/support/clock.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>

#include <iostream>
#include <optional>
#include <sstream>

namespace pellora::history {
namespace {

using pellora::testing::SetClock;
using pellora::testing::TempDir;
namespace fs = std::filesystem;

constexpr std::int64_t minute = 60'000;
constexpr std::int64_t day = 24 * 60 * minute;
// 2026-12-18 12:00 UTC: the same date in every time zone within eleven hours of it.
constexpr std::int64_t december_18_noon = 1'797'595'200'000;

// The journal following the writes of one note, "a", as start-up arranges, with standard error kept.
class JournalWorld {
public:
    JournalWorld()
        : m_saved_cerr(std::cerr.rdbuf(m_cerr.rdbuf()))
    {
        Note a;
        a.id = "a";
        a.content = "one";
        a.color = "yellow";
        store.file.path = temp.path() / "notes.json";
        store.notes = {a};
        journal.start(temp.path(), store);
    }
    JournalWorld(const JournalWorld&) = delete;
    JournalWorld& operator=(const JournalWorld&) = delete;
    ~JournalWorld() { std::cerr.rdbuf(m_saved_cerr); }

    void write(std::string content)
    {
        store.notes[0].content = std::move(content);
        journal.store_written(store);
    }

    std::vector<std::string> versions()
    {
        auto rows = journal.versions_of("a");
        EXPECT_TRUE(rows) << rows.error();
        std::vector<std::string> previews;
        for (const auto& row : rows.value_or(std::vector<VersionSummary>{}))
            previews.push_back(row.preview);
        return previews;
    }

    fs::path history_file() const { return temp.path() / history_file_name; }
    std::string standard_error() const { return m_cerr.str(); }

    TempDir temp;
    SetClock clock{december_18_noon};
    NoteJournal journal{clock};
    StickyStore store;

private:
    std::ostringstream m_cerr;
    std::streambuf* m_saved_cerr;
};

TEST(NoteJournal, AHistoryHeldByAnotherProgramForAMomentIsTriedAgainAtTheNextChange)
{
    struct Case {
        const char* name;
        const char* hold;
        // Held before the journal first opens the history, or only once it has (the file to itself
        // only then: a connection open to it keeps it shared).
        bool before_opening;
    };
    const Case cases[] = {
        {"a write transaction, the history open", pellora::testing::write_lock, false},
        {"a write transaction at the history's first use", pellora::testing::write_lock, true},
        {"the file held exclusively at the history's first use", pellora::testing::exclusive_lock, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JournalWorld world;
        // A history there already, from an earlier run.
        ASSERT_TRUE(VersionStore::open(world.temp.path()));
        std::optional<pellora::testing::HeldHistory> held;
        if (c.before_opening)
            held.emplace(world.history_file(), c.hold);
        else
            world.write("two");
        if (!held)
            held.emplace(world.history_file(), c.hold);

        world.clock.now += 20 * minute;
        world.write("three");
        auto refused = world.journal.keep_before(world.store.notes[0], Reason::before_restore);
        ASSERT_FALSE(refused) << "a restore must not replace what the history could not keep";
        EXPECT_TRUE(is_busy(refused.error())) << refused.error();

        held.reset();
        world.clock.now += 20 * minute;
        world.write("four");
        const auto expected = c.before_opening ? std::vector<std::string>{"three"}
                                               : std::vector<std::string>{"three", "one"};
        EXPECT_EQ(world.versions(), expected);
        EXPECT_EQ(world.standard_error(), "") << "nothing was off";
    }
}

TEST(NoteJournal, AClockSetBackAYearKeepsTheDaysBackupAndTheVersionsMadeMeanwhile)
{
    JournalWorld world;
    auto& clock = world.clock;
    const auto write = [&](std::string content) { world.write(std::move(content)); };
    // Three weeks of changes, one a day, while the clock was right.
    for (int i = 0; i < 21; ++i) {
        clock.now = december_18_noon - (20 - i) * day;
        write("day " + std::to_string(i));
    }
    // The clock a year behind: the first change of its day is backed up, and the notes go on changing.
    clock.now = december_18_noon - 365 * day;
    write("behind");
    const auto backup = world.journal.backups().directory() / "notes-2025-12-18.json";
    ASSERT_TRUE(fs::exists(backup)) << "the day's backup, written and removed";
    auto backed_up = world.journal.backups().read(backup);
    ASSERT_TRUE(backed_up) << backed_up.error();
    EXPECT_EQ(backed_up->notes.at(0).content, "day 20");
    for (int i = 0; i < 25; ++i) {
        clock.now += 20 * minute;
        write("behind " + std::to_string(i));
    }

    // Right again the next day: its first change prunes, and what was kept meanwhile stays.
    clock.now = december_18_noon + day;
    write("right again");
    const auto kept = world.versions();
    EXPECT_EQ(std::ranges::count_if(kept, [](const std::string& text) { return text.starts_with("behind"); }), 26);
    EXPECT_EQ(std::ranges::count_if(kept, [](const std::string& text) { return text.starts_with("day "); }), 21);
    EXPECT_EQ(world.standard_error(), "");
}

}
}
