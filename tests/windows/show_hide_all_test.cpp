/*
 * Runs show all, hide all and show notes against a shell that records its calls, a clock the tests
 * move by hand and a notes file on disk. A test loads notes, gives some of them windows, runs an
 * operation, then compares the notes in memory, the notes read back from the file and the recorded
 * calls. The log and the clock carry over from step to step, so a test with several steps clears
 * the one and advances the other before the step it wants to check.
 */
#include "windows/show_hide_all.h"

#include "tests/support/note_world.h"

#include <gmock/gmock.h>

namespace pellora {
namespace {

using testing::make_note;
using testing::written_time;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ShowHideAll : public testing::NoteWorld {
protected:
    // "open" has a window, "hidden" was hidden at start and has none, "done" is completed and hidden,
    // "gone" was deleted while open and has no window.
    void load_notes()
    {
        Note hidden = make_note("hidden");
        hidden.hidden = true;
        // A place of its own, so that a window built later can be seen to take its position from
        // this note.
        hidden.x = 700;
        Note done = make_note("done");
        done.completed = true;
        done.hidden = true;
        Note gone = make_note("gone");
        gone.hidden = true;
        gone.deleted_at = written_time;
        gone.hidden_before_delete = false;
        load({make_note("open"), hidden, done, gone});
        m_open = window_for(make_note("open"));
        m_done = window_for(done);
    }

    // Both are null until load_notes() has run; a test that loads its own notes must not use them.
    std::shared_ptr<shell::testing::RecordingWindow> m_open;
    std::shared_ptr<shell::testing::RecordingWindow> m_done;
};

TEST_F(ShowHideAll, HideThenShowBringsBackEveryNoteNeitherCompletedNorDeleted)
{
    load_notes();
    const Note done_before = stored("done");
    const Note gone_before = stored("gone");

    // Moved before each operation, so that an updated_at equal to clock.now can only have been set
    // by that operation.
    clock.now += 1000;
    ASSERT_TRUE(hide_all_notes(app()));

    EXPECT_TRUE(stored("open").hidden);
    EXPECT_TRUE(stored("hidden").hidden);
    EXPECT_EQ(stored("open").updated_at, clock.now);
    EXPECT_EQ(written(), stored());
    // "done" has a window as well, so the exact log below also shows that hide all makes no call
    // for a completed note.
    EXPECT_FALSE(m_open->visible);
    // No event: hidden pages keep their copy until they are shown again.
    EXPECT_THAT(shell.log, ElementsAre("hide note-open"));

    shell.clear_log();
    clock.now += 1000;
    ASSERT_TRUE(show_all_notes(app()));

    EXPECT_FALSE(stored("open").hidden);
    // This note was hidden before hide all ran and comes back too: show all does not remember who
    // hid a note.
    EXPECT_FALSE(stored("hidden").hidden);
    EXPECT_EQ(stored("hidden").updated_at, clock.now);
    EXPECT_EQ(written(), stored());
    EXPECT_TRUE(m_open->visible);
    // The page of the open note learns that it is no longer hidden.
    EXPECT_THAT(shell.entries("emit"), ElementsAre("emit note-updated " + encode_note_compact(stored("open"))));
    // The note without a window gets one, at its stored place.
    auto hidden_window = shell.window("note-hidden");
    ASSERT_TRUE(hidden_window);
    EXPECT_EQ(hidden_window->attributes.x, 700);
    EXPECT_THAT(shell.entries("build"), ElementsAre("build note-hidden"));

    // Completed and deleted notes keep their flags, their time and their window as they were.
    EXPECT_EQ(stored("done"), done_before);
    EXPECT_EQ(stored("gone"), gone_before);
    EXPECT_FALSE(m_done->visible);
    EXPECT_THAT(shell.entries("show note-done"), IsEmpty());
}

TEST_F(ShowHideAll, ShowAllMovesTheTimeOfNotesAlreadyVisible)
{
    load({make_note("open")});
    window_for(make_note("open"));
    // Visibility does not change here, so the new time is the only trace show all leaves, in
    // memory and in the file.
    clock.now += 5;

    ASSERT_TRUE(show_all_notes(app()));

    EXPECT_EQ(stored("open").updated_at, clock.now);
    EXPECT_EQ(written().at(0).updated_at, clock.now);
}

TEST_F(ShowHideAll, WithOnlyCompletedNotesBothStillWrite)
{
    Note done = make_note("done");
    done.completed = true;
    done.hidden = true;
    load({done});

    for (auto operation : {show_all_notes, hide_all_notes}) {
        // Removed before each operation, so that the file read below must have been written by
        // this one, even though no note changed.
        std::filesystem::remove(notes_file());
        ASSERT_TRUE(operation(app()));
        EXPECT_EQ(written(), std::vector{done});
    }
    EXPECT_THAT(shell.log, IsEmpty());
}

TEST_F(ShowHideAll, AFailedWriteTouchesNoWindowAndLeavesTheNotesAsTheyWere)
{
    for (auto [name, operation] : {std::pair{"show all", &show_all_notes}, std::pair{"hide all", &hide_all_notes}}) {
        SCOPED_TRACE(name);
        load_notes();
        const auto before = stored();
        const auto write_error = break_writes();
        // Without this step a time stamped before the failed write could equal the old one and
        // slip through the comparison with "before".
        clock.now += 1;

        auto result = operation(app());

        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), write_error);
        // The notes in memory must match the file that could not be replaced, so neither the
        // hidden flags nor the times may keep a change.
        EXPECT_EQ(stored(), before);
        EXPECT_THAT(shell.log, IsEmpty());
    }
}

TEST_F(ShowHideAll, TheFirstWindowThatCannotBeShownEndsShowAll)
{
    Note a = make_note("a");
    Note b = make_note("b");
    Note c = make_note("c");
    for (Note* note : {&a, &b, &c})
        note->hidden = true;
    load({a, b, c});
    // The failure is chosen by the text of the call as the log has it, here the building of the
    // second window.
    shell.fail("build note-b", "no window for b");

    auto result = show_all_notes(app());

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "no window for b");
    // Windows follow the order of the store: "a" is built, "b" is tried and fails, "c" is never
    // reached.
    EXPECT_THAT(shell.entries("build"), ElementsAre("build note-a", "build note-b"));
    // "c" is no longer hidden in the store, but nothing has shown it yet.
    EXPECT_FALSE(stored("c").hidden);
}

TEST_F(ShowHideAll, AWindowThatCannotBeHiddenDoesNotStopTheOthers)
{
    load({make_note("a"), make_note("b")});
    auto a = window_for(make_note("a"));
    auto b = window_for(make_note("b"));
    shell.fail("hide note-a", "stuck");

    // Unlike show all, hide all reports success although one window refused; "a" stays visible
    // while "b", later in the order, is still hidden.
    ASSERT_TRUE(hide_all_notes(app()));
    EXPECT_TRUE(a->visible);
    EXPECT_FALSE(b->visible);
}

TEST_F(ShowHideAll, ShowNotesBringsTheOpenNotesForwardAndWritesNothing)
{
    load_notes();
    // With the file gone, finding it absent at the end proves that nothing was written.
    std::filesystem::remove(notes_file());

    ASSERT_TRUE(show_notes(app()));

    // Only the open note; the hidden and the completed ones stay away.
    EXPECT_THAT(shell.entries("show"), ElementsAre("show note-open"));
    EXPECT_THAT(shell.entries("build"), IsEmpty());
    EXPECT_TRUE(m_open->visible);
    EXPECT_FALSE(std::filesystem::exists(notes_file()));
}

TEST_F(ShowHideAll, ShowNotesWithNoneOpenShowsAll)
{
    load_notes();
    // Leaves no note open, which is the case where show notes falls back to showing all, with its
    // write and its new windows.
    ASSERT_TRUE(hide_all_notes(app()));
    shell.clear_log();
    clock.now += 1000;

    ASSERT_TRUE(show_notes(app()));

    EXPECT_FALSE(stored("open").hidden);
    EXPECT_FALSE(stored("hidden").hidden);
    EXPECT_TRUE(stored("done").hidden);
    EXPECT_EQ(written(), stored());
    EXPECT_TRUE(m_open->visible);
    // The window of "open" was only hidden and is used again; "hidden" never had one, so it alone
    // is built.
    EXPECT_THAT(shell.entries("build"), ElementsAre("build note-hidden"));
}

TEST_F(ShowHideAll, NothingHappensBeforeTheStoreIsLoaded)
{
    // A window exists although no notes were loaded, so an operation that went on without the
    // store would have something to act on.
    window_for(make_note("a"));
    for (auto operation : {show_all_notes, hide_all_notes, show_notes}) {
        auto result = operation(app());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Store is not initialized");
    }
    EXPECT_THAT(shell.log, IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(notes_file()));
}

}
}
