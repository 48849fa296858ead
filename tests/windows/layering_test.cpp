/*
 * Checks how note windows are put above or below others, both by the state of the recorded windows
 * and by the order of the logged calls. restore_note_window_level is tried on a single window,
 * send_unpinned_note_windows_to_back on the notes of a loaded store. window_for clears the log
 * before it returns, so the windows have to be built before the call under test. The failure tests
 * look at the error text and at which windows were left alone.
 */
#include "windows/layering.h"

#include "tests/support/note_world.h"

#include <gmock/gmock.h>

namespace pellora {
namespace {

using testing::make_note;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Adds nothing to NoteWorld. The store stays unloaded until a test calls load, which the test
// without a usable store depends on.
class Layering : public testing::NoteWorld {};

TEST_F(Layering, PinnedFloatsAndUnpinnedSitsAtTheNormalLevel)
{
    for (bool pinned : {true, false}) {
        SCOPED_TRACE(pinned);
        auto window = window_for(make_note("a"));
        // Both flags start opposite to what is expected, so the checks pass only if the call
        // really sets them.
        window->always_on_top = !pinned;
        window->always_on_bottom = true;

        ASSERT_TRUE(restore_note_window_level(window, pinned));

        EXPECT_EQ(window->always_on_top, pinned);
        EXPECT_FALSE(window->always_on_bottom);
        EXPECT_TRUE(window->all_workspaces);
        // Bottom off before top on, then the workspace behaviour.
        EXPECT_THAT(shell.log, ElementsAre("always-on-bottom note-a off",
                                           std::string("always-on-top note-a ") + (pinned ? "on" : "off"),
                                           "all-workspaces note-a on"));
    }
}

TEST_F(Layering, UnpinnedWindowsGoToTheBottomHiddenOnesIncluded)
{
    Note open = make_note("open");
    Note hidden = make_note("hidden");
    hidden.hidden = true;
    Note pinned = make_note("pinned");
    pinned.pinned = true;
    // In the store but without a window: it has to be passed over without ending the loop in an
    // error.
    Note windowless = make_note("windowless");
    load({open, pinned, hidden, windowless});
    auto open_window = window_for(open);
    auto pinned_window = window_for(pinned);
    auto hidden_window = window_for(hidden);

    ASSERT_TRUE(send_unpinned_note_windows_to_back(app()));

    for (const auto& window : {open_window, hidden_window}) {
        EXPECT_FALSE(window->always_on_top);
        EXPECT_TRUE(window->always_on_bottom);
    }
    EXPECT_TRUE(pinned_window->always_on_top);
    EXPECT_FALSE(pinned_window->always_on_bottom);
    // Follows the order of the store, with the pinned note left out. For each window, top goes off
    // before bottom goes on.
    EXPECT_THAT(shell.entries("always-on-"),
                ElementsAre("always-on-top note-open off", "always-on-bottom note-open on",
                            "always-on-top note-hidden off", "always-on-bottom note-hidden on"));
    // Lowering a hidden window must not bring it into view.
    EXPECT_FALSE(hidden_window->visible);
}

TEST_F(Layering, WithEveryNotePinnedNothingMoves)
{
    Note a = make_note("a");
    a.pinned = true;
    load({a});
    window_for(a);

    ASSERT_TRUE(send_unpinned_note_windows_to_back(app()));
    EXPECT_THAT(shell.log, IsEmpty());
}

TEST_F(Layering, SendingToBackWithoutAUsableStoreTouchesNoWindow)
{
    // load has not run yet, so the lock can be taken but there is no store behind it.
    window_for(make_note("a"));
    auto unloaded = send_unpinned_note_windows_to_back(app());
    ASSERT_FALSE(unloaded);
    EXPECT_EQ(unloaded.error(), "Store is not initialized");

    load({make_note("a")});
    // The guard is destroyed while the exception unwinds, and that is what poisons the lock. load
    // has to come before this, since it needs the lock itself.
    try {
        auto guard = store_mut(state);
        throw std::runtime_error("failed while holding the lock");
    } catch (const std::runtime_error&) {
    }
    auto poisoned = send_unpinned_note_windows_to_back(app());
    ASSERT_FALSE(poisoned);
    EXPECT_EQ(poisoned.error(), "poisoned lock: another task failed inside");

    EXPECT_THAT(shell.log, IsEmpty());
}

TEST_F(Layering, OneRefusedWindowEndsTheLoop)
{
    load({make_note("a"), make_note("b"), make_note("c")});
    auto a = window_for(make_note("a"));
    auto b = window_for(make_note("b"));
    auto c = window_for(make_note("c"));
    // Names one window, so the call for the first note still succeeds.
    shell.fail("all-workspaces note-b", "not on every workspace for b");

    auto result = send_unpinned_note_windows_to_back(app());

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "not on every workspace for b");
    // The first window is finished, the second is refused, and the third is never reached.
    EXPECT_TRUE(a->all_workspaces);
    EXPECT_FALSE(b->all_workspaces);
    EXPECT_THAT(shell.entries("always-on-top note-c"), IsEmpty());
}

TEST_F(Layering, RestoringTheLevelFailsWithTheShellsWorkspaceText)
{
    auto window = window_for(make_note("a"));
    // Names no window, so the refusal applies to whichever one is asked.
    shell.fail("all-workspaces", "not on every workspace");

    auto result = restore_note_window_level(window, true);

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "not on every workspace");
    // The refused call is logged too, and as the last one: the level was set before the workspaces
    // were tried.
    EXPECT_EQ(shell.log.back(), "all-workspaces note-a on");
    EXPECT_EQ(standard_error(), "");
}

}
}
