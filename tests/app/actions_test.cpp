/*
 * Runs handle_action by name against a loaded store and a shell that records what it is asked.
 * Each test loads its notes, acts, and then reads the recorded window steps, the exit status or
 * the stored notes. A table of names drives the first test; the others cover writes that fail and
 * a move of the notes to another folder.
 */
#include "app/actions.h"

#include "tests/support/note_world.h"

#include <gmock/gmock.h>

namespace pellora {
namespace {

using testing::make_note;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

struct ActionCase {
    const char* action;
    // What the shell was asked for, without the events and levels that come with it.
    std::vector<std::string> windows;
    // Empty when no exit is expected, which is not the same as an exit with status 0.
    std::optional<int> exit_status;
};

class Actions : public testing::NoteWorld, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(Actions, EachNameDoesWhatItSays)
{
    // "open" has a window; "away" is hidden and has none.
    Note away = make_note("away");
    away.hidden = true;
    load({make_note("open"), away});
    window_for(make_note("open"));

    ASSERT_TRUE(handle_action(app(), GetParam().action));

    auto windows = steps({"build note-", "show ", "hide "});
    // A created note has an id the test cannot know, so its build entry becomes a fixed text. Only
    // "build note-away" keeps its label, which lets show-all expect it by name.
    for (auto& entry : windows)
        if (entry.starts_with("build note-") && entry != "build note-away")
            entry = "build new";
    EXPECT_THAT(windows, ElementsAreArray(GetParam().windows));
    EXPECT_EQ(shell.exit_status, GetParam().exit_status);
}

INSTANTIATE_TEST_SUITE_P(
    Names, Actions,
    ::testing::Values(
        // A launch while the program runs brings the open note forward and leaves the hidden one away.
        ActionCase{"activate", {"show note-open"}, std::nullopt},
        ActionCase{"new-note", {"build new"}, std::nullopt},
        ActionCase{"show-all", {"show note-open", "build note-away"}, std::nullopt},
        ActionCase{"hide-all", {"hide note-open"}, std::nullopt},
        ActionCase{"quit", {}, 0},
        ActionCase{"bogus", {}, std::nullopt}),
    [](const auto& info) {
        std::string name = info.param.action;
        // GoogleTest does not allow a hyphen in a parameter name, so "new-note" becomes "newnote".
        std::erase(name, '-');
        return name;
    });

TEST_F(Actions, AFailureIsGivenToTheCallerWithNothingShownOrKept)
{
    for (const char* action : {"new-note", "show-all", "hide-all"}) {
        SCOPED_TRACE(action);
        Note away = make_note("away");
        away.hidden = true;
        load({make_note("open"), away});
        // Taken before writes are broken, so that a change left behind in memory alone would show
        // as a difference.
        const auto before = stored();
        const auto write_error = break_writes();

        auto done = handle_action(app(), action);

        ASSERT_FALSE(done);
        EXPECT_EQ(done.error(), write_error);
        EXPECT_EQ(stored(), before);
        // The requester tells the person: the command line prints it, the launcher notifies.
        EXPECT_THAT(shell.log, IsEmpty());
    }
}

TEST_F(Actions, NotesFolderMovesTheNotesAndOpensTheOnesTheFolderAlreadyHeld)
{
    testing::TempDir synced;
    shell.data_dir = notes_file().parent_path();
    // The target folder already holds a store, so the move has to join two lists: "open" and
    // "theirs" make the two notes counted below.
    ASSERT_TRUE(write_file_atomically(synced.path() / "notes.json", encode_store_file(StoreFile{{make_note("theirs")}})));
    load({make_note("open")});
    window_for(make_note("open"));

    ASSERT_TRUE(handle_action(app(), {"notes-folder", synced.path()}));

    EXPECT_THAT(steps({"build note-"}), ElementsAre("build note-theirs"));
    EXPECT_EQ(stored().size(), 2u);
    // The notes have moved, not been copied: the old file is gone.
    EXPECT_FALSE(std::filesystem::exists(notes_file()));

    const auto missing = synced.path() / "missing";
    const auto refused = handle_action(app(), {"notes-folder", missing});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "没有移动便签：" + missing.string() + " 不存在");
}

}
}
