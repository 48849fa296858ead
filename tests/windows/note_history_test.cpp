/*
 * Tests the versions kept of a note, the daily backups, and restoring from either. An edit goes
 * through the store to notes.json, the change listener hands the written store to the journal, and
 * the handlers read the result back as the notes list would. Time is the settable clock, so
 * intervals and days pass when a test moves clock.now. Restores are checked in the store, the file
 * and the window, and several are then undone from what they left behind.
 */
#include "windows/note_history_actions.h"

#include "windows/note_list_actions.h"
#include "windows/note_windows.h"
#include "tests/support/note_world.h"

#include <gmock/gmock.h>

#include <cstdio>

namespace pellora {
namespace {

using shell::NoteListAction;
using shell::WindowEvent;
using testing::make_note;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// In milliseconds, like the clock; a day comes to 86'400'000.
constexpr std::int64_t minute = 60'000;
constexpr std::int64_t day = 24 * 60 * minute;

// The date in the form under which backups are listed, such as 2025-01-31. It is the local date,
// taken from history::local_date, so the expected names hold in whatever time zone the tests run.
std::string date_text(std::int64_t time_ms)
{
    const auto date = history::local_date(time_ms);
    char text[16];
    // The chrono types cannot pass through printf's variable arguments, hence the casts. Ten
    // characters and the terminator fit the buffer.
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

// Note "a" with the text "first", its window open, every write told to the journal as start-up
// arranges, and the list's history handlers.
class NoteHistory : public testing::NoteWorld {
protected:
    void SetUp() override
    {
        NoteWorld::SetUp();
        Note a = make_note("a");
        a.content = "first";
        load({a, make_note("b")});
        // The link from the store to the journal: without it, edits would leave neither versions
        // nor backups. The list of arrived notes is not used here.
        state.on_change([this](const StickyStore& written, std::vector<ArrivedNote>) { journal.store_written(written); });
        m_window = window_for(a);
        // Without these handlers, firing `rested` on the window would reach nothing.
        install_note_window_events(app(), *m_window);
        handlers = note_history_handlers(app());
    }

    // Replaces the note's whole text, as an edit from its window would, and leaves the clock where
    // it is.
    void type(const std::string& text, std::string id = "a")
    {
        ASSERT_TRUE(update_note_from_app(app(), {.id = std::move(id), .content = text}));
    }

    // The previews of the note's versions, newest first.
    std::vector<std::string> versions(const std::string& id = "a")
    {
        auto rows = handlers.versions(id);
        EXPECT_TRUE(rows) << rows.error();
        std::vector<std::string> previews;
        // A failed read adds its error above and then counts as an empty list, so the caller's
        // comparison still runs.
        for (const auto& row : rows.value_or(std::vector<shell::NoteVersionRow>{}))
            previews.push_back(row.preview);
        return previews;
    }

    // The id of the first row, since rows come newest first; 0, with a failure recorded, when
    // there are none.
    std::int64_t newest_version(const std::string& id = "a")
    {
        auto rows = handlers.versions(id);
        EXPECT_TRUE(rows && !rows->empty());
        return rows && !rows->empty() ? rows->front().id : 0;
    }

    shell::NoteHistoryHandlers handlers;
    std::shared_ptr<shell::testing::RecordingWindow> m_window;
};

TEST_F(NoteHistory, TypingKeepsWhatItReplacedAtMostOncePerInterval)
{
    type("first and more");
    EXPECT_THAT(versions(), ElementsAre("first"));

    clock.now += 9 * minute;
    type("first and more still");
    EXPECT_THAT(versions(), ElementsAre("first")) << "within the interval";

    // Ten minutes since "first" was kept, so the next edit keeps what it replaces. "first and
    // more" was overwritten within the interval and is in no version.
    clock.now += minute;
    type("rewritten");
    EXPECT_THAT(versions(), ElementsAre("first and more still", "first"));
    EXPECT_EQ(handlers.version_text(newest_version()), Result<std::string>("first and more still"));

    // A colour or the completed state are kept as well; a move of the window is no change of them.
    clock.now += 10 * minute;
    // The version kept here is the state before the new colour, so its preview is the text
    // "rewritten".
    ASSERT_TRUE(update_note_from_app(app(), {.id = "a", .color = "pink"}));
    ASSERT_TRUE(change_loaded_store(state, [&](StickyStore& store) {
        return set_note_placement(store, {"a", 10, 20, 300, 220});
    }));
    EXPECT_THAT(versions(), ElementsAre("rewritten", "first and more still", "first"));
    EXPECT_THAT(versions("b"), ElementsAre());
}

TEST_F(NoteHistory, ANewNotesBlankStartMakesNoVersion)
{
    auto created = create_note_from_app(app());
    ASSERT_TRUE(created);
    // What this replaces is the blank text the note was created with, and that is not worth a
    // version.
    type("hello", created->id);
    EXPECT_THAT(versions(created->id), ElementsAre());
}

TEST_F(NoteHistory, RestingAndDeletingKeepTheNotesStateOnceEach)
{
    type("second");
    // Keeps the text as it stands now, "second", although the clock has not moved since "first"
    // was kept.
    m_window->fire(WindowEvent::rested);
    EXPECT_THAT(versions(), ElementsAre("second", "first"));
    m_window->fire(WindowEvent::rested);
    EXPECT_THAT(versions(), ElementsAre("second", "first")) << "never two alike in a row";

    type("third");
    // Deleting keeps the current text as well, again without waiting for the interval.
    ASSERT_TRUE(act_on_listed_notes(app(), NoteListAction::remove, {"a"}));
    EXPECT_THAT(versions(), ElementsAre("third", "second", "first"));
    auto rows = journal.versions_of("a");
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->front().reason, history::Reason::before_delete);
    EXPECT_EQ((*rows)[1].reason, history::Reason::rest);
}

TEST_F(NoteHistory, TheFirstWriteOfADayBacksUpTheNotesAsTheyWere)
{
    EXPECT_EQ(handlers.backups(), Result<std::vector<std::string>>{});
    const auto first_day = date_text(clock.now);
    type("second");
    type("third");
    // Two writes on one day leave one backup, made at the first of them.
    EXPECT_EQ(handlers.backups(), Result<std::vector<std::string>>({first_day}));

    clock.now += day;
    type("fourth");
    const auto second_day = date_text(clock.now);
    EXPECT_EQ(handlers.backups(), Result<std::vector<std::string>>({second_day, first_day}));
    // Each backup holds what stood before that day's first write: "first" before "second", and a
    // day later "third" before "fourth".
    for (const auto& [date, content] : {std::pair{first_day, "first"}, std::pair{second_day, "third"}}) {
        auto notes = handlers.backup_notes(date);
        ASSERT_TRUE(notes) << notes.error();
        ASSERT_EQ(notes->size(), 2u);
        EXPECT_EQ(notes->front().content, content) << date;
    }
    EXPECT_EQ(handlers.backup_notes("1999-01-01"), Result<std::vector<Note>>(std::unexpected("Backup not found")));
}

TEST_F(NoteHistory, RestoringAVersionKeepsWhatItReplacesAndTellsTheWindow)
{
    type("second");
    // The id of "first", the text that "second" replaced; read now, while it is still the newest
    // version.
    const auto first = newest_version();
    // Stays within the interval, so typing "third" keeps no version of "second".
    clock.now += minute;
    type("third");

    shell.clear_log();
    ASSERT_TRUE(handlers.restore_version("a", first));
    EXPECT_EQ(stored("a").content, "first");
    EXPECT_EQ(written(), stored());
    // The restore has kept "third", the text it replaced, which makes the undo below possible.
    EXPECT_THAT(versions(), ElementsAre("third", "first"));
    EXPECT_THAT(steps({"emit note-updated"}), ElementsAre(HasSubstr("\"content\":\"first\"")));

    // The restore is undone the same way.
    ASSERT_TRUE(handlers.restore_version("a", newest_version()));
    EXPECT_EQ(stored("a").content, "third");

    // The id exists but belongs to the other note: a version is looked up together with its note.
    EXPECT_EQ(handlers.restore_version("b", first), Status(std::unexpected("Version not found")));
    EXPECT_EQ(handlers.restore_version("a", 9999), Status(std::unexpected("Version not found")));
    EXPECT_EQ(stored("a").content, "third");
}

TEST_F(NoteHistory, AVersionDoneOrNotDoneHidesOrShowsTheWindow)
{
    ASSERT_TRUE(update_note_from_app(app(), {.id = "a", .completed = true}));
    // Past the interval, so that the next change keeps the completed state as the newest version.
    clock.now += 10 * minute;
    ASSERT_TRUE(update_note_from_app(app(), {.id = "a", .hidden = false, .completed = false}));
    ASSERT_TRUE(handlers.restore_version("a", newest_version()));
    EXPECT_TRUE(stored("a").completed);
    EXPECT_FALSE(m_window->visible);

    // The restore above kept the state it replaced, not completed and shown, so that is the newest
    // version now.
    ASSERT_TRUE(handlers.restore_version("a", newest_version()));
    EXPECT_FALSE(stored("a").completed);
    EXPECT_FALSE(stored("a").hidden);
    EXPECT_TRUE(m_window->visible);
}

TEST_F(NoteHistory, ChosenNotesComeBackFromABackupEvenOnesGoneForGood)
{
    type("second");  // today's backup holds "first" and "b"
    ASSERT_TRUE(act_on_listed_notes(app(), NoteListAction::remove, {"b"}));
    // After remove and remove_forever the note is gone from the store, and the backup is where it
    // can come from.
    ASSERT_TRUE(act_on_listed_notes(app(), NoteListAction::remove_forever, {"b"}));
    ASSERT_EQ(stored().size(), 1u);
    const auto date = date_text(clock.now);

    // Moves the clock off the time of the edits, so that the check of updated_at can tell the
    // restore's time from theirs.
    clock.now += minute;
    ASSERT_TRUE(handlers.restore_from_backup(date, {"a", "b"}));
    EXPECT_EQ(stored("a").content, "first");
    EXPECT_EQ(stored("b").content, "text of b");
    EXPECT_FALSE(stored("b").deleted_at);
    // A restored note carries the time of the restore, not the one it had in the backup.
    EXPECT_EQ(stored("b").updated_at, clock.now);
    EXPECT_EQ(written(), stored());
    auto rows = journal.versions_of("a");
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->front().preview, "second");
    EXPECT_EQ(rows->front().reason, history::Reason::before_backup_restore);
    // The fixture built a window for the first note only, so this one comes from the restore.
    EXPECT_NE(shell.window("note-b"), nullptr) << "the note back has its window";

    EXPECT_EQ(handlers.restore_from_backup(date, {"nobody"}), Status(std::unexpected("Note not found")));
    EXPECT_EQ(handlers.restore_from_backup("1999-01-01", {}), Status(std::unexpected("Backup not found")));
}

TEST_F(NoteHistory, AWholeBackupComesBackAfterWhatIsThereNowIsKeptApart)
{
    type("second");
    // Created after the day's backup was made, so the backup does not hold it.
    auto created = create_note_from_app(app());
    ASSERT_TRUE(created);
    const auto before = stored();
    // An empty list of ids asks for the whole backup.
    ASSERT_TRUE(handlers.restore_from_backup(date_text(clock.now), {}));

    EXPECT_EQ(stored("a").content, "first");
    EXPECT_EQ(stored().size(), 3u) << "a note the backup does not hold stays";
    auto copies = journal.backups().copies_before_restore();
    ASSERT_TRUE(copies && copies->size() == 1u);
    auto kept = journal.backups().read(copies->front());
    ASSERT_TRUE(kept) << kept.error();
    // The copy holds all three notes as they were just before the restore.
    EXPECT_EQ(kept->notes, before);
    // The list offers the copy beside the day's backup, so the whole restore is undone from it.
    auto named = handlers.backups().value_or(std::vector<std::string>{});
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[1], date_text(clock.now));
    // A listed name is the file name without "notes-" and ".json", and the copy comes ahead of the
    // day's backup.
    EXPECT_EQ("notes-" + named[0] + ".json", copies->front().filename().string());
    auto undone = handlers.restore_from_backup(named[0], {});
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ(stored("a").content, "second");
}

TEST_F(NoteHistory, AHistoryThatCannotBeOpenedIsOneLineAndTheNotesWorkOn)
{
    // Put in place before any edit, so that the journal meets it at the first write.
    std::ofstream(notes_file().parent_path() / "history.sqlite3") << "not a database, not at all, no";
    type("second");
    // Past the interval, and with a rest after the edit: further occasions to use the history, yet
    // the complaint is printed once.
    clock.now += 20 * minute;
    type("third");
    m_window->fire(WindowEvent::rested);
    EXPECT_EQ(written(), stored());
    EXPECT_EQ(stored("a").content, "third");

    const auto lines = standard_error();
    EXPECT_THAT(lines, ::testing::StartsWith("pellora: the history of notes is off: Cannot open the history "));
    EXPECT_EQ(std::ranges::count(lines, '\n'), 1) << lines;
    // Asking for versions gives an error here, not an empty list that would look like a note
    // without history.
    EXPECT_FALSE(handlers.versions("a"));
    EXPECT_FALSE(handlers.restore_version("a", 1));
    EXPECT_EQ(handlers.backups().value_or(std::vector<std::string>{}).size(), 1u) << "backups do not need it";
}

}
}
