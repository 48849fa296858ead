/*
 * Drives the actions of the notes list against a small store and checks three places after each
 * one: the notes in memory (stored), the notes file (written) and the recorded window calls. The
 * fixture loads three notes and gives a window only to "open", so the same action can meet a note
 * with a window and one without. Each test acts through act, or through the handlers connected to
 * the list, and then compares those places. Several tests chain actions, so a later expectation
 * rests on the state the earlier action left.
 */
#include "windows/note_list_actions.h"

#include "tests/support/note_world.h"

#include <gmock/gmock.h>

namespace pellora {
namespace {

using shell::NoteListAction;
using testing::make_note;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class NoteListActions : public testing::NoteWorld {
protected:
    // "open" has a window, "away" is hidden, "done" completed; none deleted yet.
    void SetUp() override
    {
        NoteWorld::SetUp();
        Note away = make_note("away");
        away.hidden = true;
        Note done = make_note("done");
        // A completed note is hidden too, the same pair of flags the complete action sets on
        // "open" below.
        done.completed = true;
        done.hidden = true;
        load({make_note("open"), away, done});
        m_open = window_for(make_note("open"));
    }

    Status act(NoteListAction action, std::vector<std::string> ids)
    {
        return act_on_listed_notes(app(), action, ids);
    }

    std::shared_ptr<shell::testing::RecordingWindow> m_open;
};

TEST_F(NoteListActions, ShowBringsAHiddenOrCompletedNoteBackAndAnOpenOneToTheFront)
{
    // With the clock moved on, the two notes brought back must carry the new time while "open"
    // keeps its written time.
    clock.now += 1000;
    ASSERT_TRUE(act(NoteListAction::show, {"open", "away", "done"}));

    for (const char* id : {"away", "done"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(stored(id).hidden);
        EXPECT_FALSE(stored(id).completed);
        EXPECT_EQ(stored(id).updated_at, clock.now);
    }
    // Coming to the front is no change of the note.
    EXPECT_EQ(stored("open").updated_at, testing::written_time);
    EXPECT_EQ(written(), stored());
    // The steps come in the order of the ids given: "open" has a window and is only shown, the
    // other two need one built.
    EXPECT_THAT(steps({"build ", "show "}), ElementsAre("show note-open", "build note-away", "build note-done"));
}

TEST_F(NoteListActions, HideCompleteAndRestoreMoveTheWindowWithTheNote)
{
    ASSERT_TRUE(act(NoteListAction::complete, {"open"}));
    EXPECT_TRUE(stored("open").completed);
    EXPECT_TRUE(stored("open").hidden);
    EXPECT_FALSE(m_open->visible);

    ASSERT_TRUE(act(NoteListAction::restore, {"open"}));
    EXPECT_FALSE(stored("open").completed);
    EXPECT_FALSE(stored("open").hidden);
    EXPECT_TRUE(m_open->visible);

    ASSERT_TRUE(act(NoteListAction::hide, {"open"}));
    EXPECT_TRUE(stored("open").hidden);
    EXPECT_FALSE(m_open->visible);
    EXPECT_EQ(written(), stored());
}

TEST_F(NoteListActions, DeleteThenUndoGivesTheNoteBackWithItsWindow)
{
    ASSERT_TRUE(act(NoteListAction::remove, {"open", "away"}));
    EXPECT_TRUE(stored("open").deleted_at.has_value());
    EXPECT_TRUE(stored("away").deleted_at.has_value());
    EXPECT_FALSE(m_open->visible);
    EXPECT_EQ(written(), stored());

    ASSERT_TRUE(act(NoteListAction::restore_deleted, {"open", "away"}));
    EXPECT_FALSE(stored("open").deleted_at.has_value());
    EXPECT_FALSE(stored("open").hidden);
    EXPECT_TRUE(m_open->visible);
    // Hidden before, hidden again: nothing is opened for it.
    EXPECT_TRUE(stored("away").hidden);
    EXPECT_EQ(shell.window("note-away"), nullptr);
}

TEST_F(NoteListActions, OnlyADeletedNoteGoesForGoodAndActionsThatDoNotApplyChangeNothing)
{
    // Removing a live note for good counts as success but leaves all three notes; it has to be
    // deleted first.
    ASSERT_TRUE(act(NoteListAction::remove_forever, {"open"}));
    EXPECT_EQ(stored().size(), 3u);

    ASSERT_TRUE(act(NoteListAction::remove, {"done"}));
    // The whole note is copied, so the comparison below also catches a changed updated_at or
    // deleted_at.
    const auto deleted = stored("done");
    // A deleted note is neither hidden, completed nor restored by the actions for live notes.
    for (auto action : {NoteListAction::hide, NoteListAction::complete, NoteListAction::restore})
        ASSERT_TRUE(act(action, {"done"}));
    EXPECT_EQ(stored("done"), deleted);

    ASSERT_TRUE(act(NoteListAction::remove_forever, {"done"}));
    EXPECT_THAT(written(), ElementsAre(::testing::Field(&Note::id, "open"), ::testing::Field(&Note::id, "away")));
}

TEST_F(NoteListActions, AFailureChangesNoneOfTheChosenNotes)
{
    const auto before = stored();
    // The known id comes first, so marking notes one by one before checking them all would leave
    // "open" deleted here.
    auto unknown = act(NoteListAction::remove, {"open", "nobody"});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "Note not found");
    EXPECT_EQ(stored(), before);

    const auto write_error = break_writes();
    auto unwritten = act(NoteListAction::remove, {"open", "away"});
    ASSERT_FALSE(unwritten);
    EXPECT_EQ(unwritten.error(), write_error);
    EXPECT_EQ(stored(), before);
    // The window is still up because hiding it has to wait until the file has been written.
    EXPECT_TRUE(m_open->visible);
}

TEST_F(NoteListActions, TheListIsGivenItsHandlers)
{
    connect_notes_list(app());
    ASSERT_TRUE(shell.notes_list_handlers.notes);
    EXPECT_EQ(shell.notes_list_handlers.notes(), stored());

    ASSERT_TRUE(shell.notes_list_handlers.act(NoteListAction::hide, {"open"}));
    EXPECT_TRUE(stored("open").hidden);
    ASSERT_TRUE(shell.notes_list_handlers.history.backups);
    EXPECT_EQ(shell.notes_list_handlers.history.backups(), Result<std::vector<std::string>>{});
}

TEST_F(NoteListActions, DeletionsWhoseDaysAreOverGoWhenTheListLooks)
{
    ASSERT_TRUE(act(NoteListAction::remove, {"away"}));
    // At an age of one millisecond under the limit the note is still listed. One more millisecond
    // makes the age equal to the limit, and it goes.
    clock.now += deleted_notes_kept_ms - 1;
    EXPECT_EQ(notes_for_list(app()).size(), 3u);

    clock.now += 1;
    auto listed = notes_for_list(app());
    EXPECT_THAT(listed, ElementsAre(::testing::Field(&Note::id, "open"), ::testing::Field(&Note::id, "done")));
    // Looking at the list is enough to write the shortened store to the file.
    EXPECT_EQ(written(), listed);
}

}
}
