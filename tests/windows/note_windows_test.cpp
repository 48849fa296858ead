/*
 * Checks how note windows are opened, levelled, placed, told of changes and put away, using a
 * recording shell in place of real windows. A test calls the function under test or fires a window
 * event, then reads the shell's log, the window's state, the notes in memory and the notes file.
 * The order of steps matters as much as their result: a failing step ends the work, so the log and
 * the stored notes show what had been done by then. Showing a note either builds its window or
 * reuses the one it has, and both paths first bring it into reach of the monitors.
 */
#include "windows/note_windows.h"

#include "tests/support/note_world.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

namespace pellora {
namespace {

using shell::WindowEvent;
using testing::make_note;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Adds nothing to NoteWorld. The store starts out not loaded, so a test that needs stored notes
// calls load itself.
class NoteWindows : public testing::NoteWorld {};

TEST_F(NoteWindows, ANewWindowIsBuiltAtTheStoredPlaceAsANoteWindow)
{
    for (bool pinned : {false, true}) {
        SCOPED_TRACE(pinned);
        // Each pass uses its own id; with the same id the second pass would find the first window
        // and build nothing.
        Note note = make_note(pinned ? "pinned" : "unpinned");
        note.pinned = pinned;
        shell.clear_log();

        ASSERT_TRUE(show_note_window(app(), note));

        auto window = shell.window(window_label(note.id));
        ASSERT_TRUE(window);
        const auto& built = window->attributes;
        EXPECT_EQ(built.page, "index.html");
        EXPECT_EQ(built.title, "Pellora");
        EXPECT_EQ((std::array{built.x, built.y, built.width, built.height}), (std::array{400.0, 300.0, 300.0, 220.0}));
        EXPECT_EQ((std::array{built.min_width, built.min_height}), (std::array{240.0, 180.0}));
        EXPECT_TRUE(built.resizable);
        EXPECT_FALSE(built.decorations);
        EXPECT_TRUE(built.transparent);
        EXPECT_EQ(built.always_on_top, pinned);
        // A new unpinned window starts at the ordinary level. It is sent to the bottom only when a
        // note window loses focus.
        EXPECT_FALSE(built.always_on_bottom);
        EXPECT_EQ(built.focus, shell::Focus::take);
        EXPECT_TRUE(built.visible_on_all_workspaces);
        EXPECT_TRUE(built.visible);
        EXPECT_EQ(built.picture_key, note_picture_key(note, clock.now));
        EXPECT_EQ(window->event_handlers, 1);
        // The attributes give the level, and the page asks for its note itself: no re-level, no event.
        const auto label = window_label(note.id);
        EXPECT_THAT(shell.entries("build"), ElementsAre("build " + label));
        EXPECT_THAT(shell.entries("always-on-"), IsEmpty());
        EXPECT_THAT(shell.entries("emit"), IsEmpty());
        // On every workspace: the window follows the person there by itself.
        EXPECT_TRUE(window->all_workspaces);
    }
}

TEST_F(NoteWindows, ShowingAgainKeepsOneWindowWhereTheUserLeftIt)
{
    Note note = make_note("a");
    ASSERT_TRUE(show_note_window(app(), note));
    auto window = shell.window("note-a");
    // A hidden window still exists under its label, so the next show has to find it and not build
    // another.
    ASSERT_TRUE(window->hide());
    shell.clear_log();

    // The store has moved on, but the window keeps its own place; it is re-levelled, then shown (raised
    // while still kept below, it would rise only among the windows below), and told.
    Note later = note;
    later.x = 10;
    later.y = 20;
    later.pinned = true;
    later.hidden = false;
    ASSERT_TRUE(show_note_window(app(), later));

    EXPECT_EQ(shell.window("note-a"), window);
    EXPECT_TRUE(window->visible);
    EXPECT_EQ((std::array{window->attributes.x, window->attributes.y}), (std::array{400.0, 300.0}));
    EXPECT_TRUE(window->always_on_top);
    EXPECT_FALSE(window->always_on_bottom);
    EXPECT_THAT(steps({"always-on-top", "show", "emit"}),
                ElementsAre("always-on-top note-a on", "show note-a", "emit note-updated " + encode_note_compact(later)));
    // Showing again must not attach a second handler, or one event would be handled twice.
    EXPECT_EQ(window->event_handlers, 1);
}

TEST_F(NoteWindows, APictureKeyChangesWithWhatTheCardShowsAndNothingElse)
{
    const Note note = [] {
        Note reminded = make_note("a");
        // The reminder falls due at 2'000, so 1'999 below is the last moment before it.
        reminded.reminder_at = 2'000;
        return reminded;
    }();
    const auto key = note_picture_key(note, 1'999);
    // The time itself is not part of the key, only whether the reminder is due: 1'000 and 1'999
    // are both before 2'000 and give the same key.
    EXPECT_EQ(note_picture_key(note, 1'000), key);

    auto changed = [&](auto change) {
        Note other = note;
        change(other);
        return note_picture_key(other, 1'999);
    };
    // Shown on the card: text, colour, pin, the reminder and its being due.
    EXPECT_NE(changed([](Note& n) { n.content += "!"; }), key);
    EXPECT_NE(changed([](Note& n) { n.color = "pink"; }), key);
    EXPECT_NE(changed([](Note& n) { n.pinned = true; }), key);
    EXPECT_NE(changed([](Note& n) { n.reminder_at = 3'000; }), key);
    // At exactly 2'000 the reminder counts as due, so the key changes although the note did not.
    EXPECT_NE(note_picture_key(note, 2'000), key);
    // Not shown while the note rests.
    EXPECT_EQ(changed([](Note& n) { n.x += 10; n.updated_at += 1; n.reminder_fired_at = 1; }), key);
}

TEST_F(NoteWindows, AChangedNoteTellsItsWindowWhatItsCardShows)
{
    Note note = make_note("a");
    ASSERT_TRUE(show_note_window(app(), note));
    note.content = "changed";

    // Besides sending the event, this has to renew the key kept with the window; otherwise it
    // would still stand for the old text.
    emit_note_updated(app(), note);

    EXPECT_EQ(shell.window("note-a")->attributes.picture_key, note_picture_key(note, clock.now));
}

TEST(WindowsFollow, OneRuleForWhateverChangedTheNote)
{
    const Note open = make_note("a");
    Note pinned = open;
    pinned.pinned = true;
    Note hidden = open;
    hidden.hidden = true;
    Note completed = hidden;
    completed.completed = true;
    // Has no note to point at, unlike the other changes, because the note no longer exists; all
    // that can follow is that its window goes.
    const NoteChange gone{"a", nullptr, true, false};
    using enum ChangedBy;
    using enum WindowFollows;
    struct Case {
        const char* name;
        NoteChange change;
        ChangedBy by;
        bool has_window;
        WindowFollows follows;
    };
    // The same change leads to different results depending on who made it. From hidden to open
    // with a window, its page is only told, a reminder shows the window, and another computer's
    // change waits until the person is idle. Without a window, the page's own change does nothing.
    for (const auto& [name, change, by, has_window, follows] : {
             // Gone from the desktop, whoever did it: only the window goes.
             Case{"hidden by its page", NoteChange::between(open, hidden), its_page, true, hides},
             Case{"completed by the person", NoteChange::between(open, completed), the_person, true, hides},
             Case{"gone for good elsewhere", gone, another_computer, true, hides},
             Case{"hidden without a window", NoteChange::between(open, hidden), the_person, false, stays},
             // Its page: told once, levelled only when the pin changed; never brought back or opened.
             Case{"text saved", NoteChange::between(open, open), its_page, true, is_told},
             Case{"pinned", NoteChange::between(open, pinned), its_page, true, is_levelled_and_told},
             Case{"shown again by its page", NoteChange::between(hidden, open), its_page, true, is_told},
             Case{"no window", NoteChange::between(hidden, open), its_page, false, stays},
             // The person and a reminder bring it forward, or open it.
             Case{"shown by the person", NoteChange::between(open, open), the_person, true, shows},
             Case{"opened by the person", NoteChange::to(open), the_person, false, shows},
             Case{"reminded", NoteChange::between(hidden, open), a_reminder, true, shows},
             Case{"reminded without a window", NoteChange::to(open), a_reminder, false, shows},
             // Another computer: opened ones come once idle, open ones stay where they are.
             Case{"opened elsewhere", NoteChange::between(hidden, open), another_computer, true, shows_when_idle},
             Case{"arrived without a window", NoteChange::to(open), another_computer, false, shows_when_idle},
             Case{"changed elsewhere", NoteChange::between(open, open), another_computer, true, is_told},
             Case{"pin unknown", NoteChange{"a", &open, true}, another_computer, true, is_levelled_and_told},
         }) {
        EXPECT_EQ(how_window_follows(change, by, has_window), follows) << name;
    }
}

TEST_F(NoteWindows, WindowsThatFollowByThemselvesGoOnPastOneThatCannot)
{
    Note a = make_note("a");
    Note b = make_note("b");
    load({a, b});
    window_for(a);
    window_for(b);
    // The text names the window as well, so only the call for note-a fails and note-b can go
    // through.
    shell.fail("all-workspaces note-a", "not on every workspace");

    // These changes are of the "pin unknown" kind above, so both windows are levelled and then
    // told. The refusal for note-a comes before its event, which is why only note-b is told.
    ASSERT_TRUE(follow_note_changes(app(), {{"a", &a, true}, {"b", &b, true}}, ChangedBy::another_computer));

    EXPECT_THAT(shell.entries("emit"), ElementsAre("emit note-updated " + encode_note_compact(b)));
    // The call as a whole succeeded, so standard error is the one place where this test finds the
    // failure.
    EXPECT_EQ(standard_error(), "pellora: not on every workspace\n");

    // Asked for, the first failure is the answer and the rest wait.
    shell.clear_log();
    auto asked = follow_note_changes(app(), {{"a", &a, true}, {"b", &b, true}}, ChangedBy::the_person);
    ASSERT_FALSE(asked);
    EXPECT_EQ(asked.error(), "not on every workspace");
    // Nothing is shown at all: note-a fails at its workspace step, which comes before the show,
    // and note-b is not tried.
    EXPECT_THAT(shell.entries("show"), IsEmpty());
}

TEST_F(NoteWindows, ShowingAnExistingWindowStopsAtTheFirstFailure)
{
    struct Case {
        const char* failing;
        const char* last_entry;
    };
    for (auto [failing, last_entry] : {Case{"show", "show note-a"},
                                       Case{"all-workspaces", "all-workspaces note-a on"}}) {
        SCOPED_TRACE(failing);
        // A new shell for each case keeps the failure set in one pass out of the next.
        shell::testing::RecordingShell fresh;
        App with_fresh{fresh, state, clock, journal};
        // The window is built directly, so the show below takes the path for an existing window.
        ASSERT_TRUE(fresh.build_window(testing::labelled("note-a")));
        fresh.fail(failing, "refused");

        auto result = show_note_window(with_fresh, make_note("a"));

        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "refused");
        // A refused call is logged too, so the last entry names the step at which the work
        // stopped.
        EXPECT_EQ(fresh.log.back(), last_entry);
        EXPECT_THAT(fresh.entries("emit"), IsEmpty());
    }
}

TEST_F(NoteWindows, AnEventThatCannotBeSentDoesNotFailTheShow)
{
    window_for(make_note("a"));
    shell.fail("emit", "no pages");
    // The event is the last step, after the window is already up, so losing it is no reason to
    // report a failed show.
    EXPECT_TRUE(show_note_window(app(), make_note("a")));
}

TEST_F(NoteWindows, ABuildThatFailsLeavesNoWindow)
{
    shell.fail("build", "no display");
    auto result = show_note_window(app(), make_note("a"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "no display");
    EXPECT_FALSE(shell.window("note-a"));
}

// Building has three steps in this order: the window, its place on every workspace, its event
// handler. A failure in the second returns an error but leaves a visible window that reacts to no
// event, so an error from the show does not mean there is no window.
TEST_F(NoteWindows, AWindowWhoseWorkspaceSetupFailsStaysOpenWithoutAFocusHandler)
{
    shell.fail("all-workspaces", "not on every workspace");
    auto result = show_note_window(app(), make_note("a"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "not on every workspace");
    ASSERT_TRUE(shell.window("note-a"));
    EXPECT_TRUE(shell.window("note-a")->visible);
    EXPECT_EQ(shell.window("note-a")->event_handlers, 0);
}

TEST_F(NoteWindows, ANewNoteIsWrittenThenOpened)
{
    load({make_note("a")});

    auto created = create_note_from_app(app());

    ASSERT_TRUE(created) << created.error();
    EXPECT_EQ(created->created_at, clock.now);
    EXPECT_EQ((std::array{created->x, created->y}), (std::array{188.0, 168.0}));
    // The new note goes to the end of the list, and the returned copy, the one in memory and the
    // one in the file are all equal.
    EXPECT_EQ(stored().back(), *created);
    EXPECT_EQ(written().back(), *created);
    auto window = shell.window(window_label(created->id));
    ASSERT_TRUE(window);
    EXPECT_EQ((std::array{window->attributes.width, window->attributes.height}), (std::array{320.0, 260.0}));
}

TEST_F(NoteWindows, ANewNoteThatCannotBeWrittenIsNeitherKeptNorOpened)
{
    load({});
    // Broken after the load, so the write of the new note is the first to fail.
    const auto write_error = break_writes();

    auto created = create_note_from_app(app());

    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(), write_error);
    EXPECT_THAT(stored(), IsEmpty());
    // The file is written before a window is asked for, so a failed write leaves no trace in the
    // shell's log.
    EXPECT_THAT(shell.log, IsEmpty());
}

TEST_F(NoteWindows, NoNoteIsMadeBeforeTheStoreIsLoaded)
{
    auto created = create_note_from_app(app());
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(), "Store is not initialized");
    EXPECT_THAT(shell.log, IsEmpty());
}

TEST_F(NoteWindows, FocusRaisesFromTheStoredFlagAndAnyFocusLossSendsUnpinnedToTheBottom)
{
    Note a = make_note("a");
    Note b = make_note("b");
    load({a, b});
    ASSERT_TRUE(show_note_window(app(), a));
    ASSERT_TRUE(show_note_window(app(), b));
    auto window_a = shell.window("note-a");
    auto window_b = shell.window("note-b");
    // Hidden on purpose: the loss of focus has to reach windows that are not on screen too.
    ASSERT_TRUE(window_b->hide());

    // Any note window losing focus sends every unpinned one down, the hidden one too.
    window_a->fire(WindowEvent::focus_lost);
    EXPECT_TRUE(window_a->always_on_bottom);
    EXPECT_TRUE(window_b->always_on_bottom);

    // The page still thinks "a" is unpinned; the store says pinned, and the store decides.
    {
        // The block ends the guard before the event is fired, because the focus handler looks the
        // note up in the store itself.
        auto guard = store_mut(state);
        find_note(***guard, "a")->pinned = true;
    }
    window_a->fire(WindowEvent::focus_gained);
    EXPECT_TRUE(window_a->always_on_top);
    EXPECT_FALSE(window_a->always_on_bottom);

    window_b->fire(WindowEvent::focus_gained);
    // An unpinned window with focus is at neither level. It is lifted from the bottom but does not
    // stay above other windows.
    EXPECT_FALSE(window_b->always_on_top);
    EXPECT_FALSE(window_b->always_on_bottom);

    window_b->fire(WindowEvent::focus_lost);
    // The loss of focus came from note-b, yet all note windows are gone through again: the pinned
    // one stays on top and only the unpinned one goes down.
    EXPECT_TRUE(window_a->always_on_top);
    EXPECT_TRUE(window_b->always_on_bottom);
}

TEST_F(NoteWindows, AClosedWindowPutsItsNoteAwayAsTheHideButtonDoes)
{
    Note a = make_note("a");
    Note b = make_note("b");
    load({a, b});
    ASSERT_TRUE(show_note_window(app(), a));
    ASSERT_TRUE(show_note_window(app(), b));
    shell.clear_log();

    shell.window("note-a")->fire(WindowEvent::close_requested);

    // A close request is answered by hiding alone, so the window is still there to be shown later.
    // No event is sent either.
    EXPECT_THAT(shell.log, ElementsAre("hide note-a"));
    EXPECT_TRUE(stored("a").hidden);
    EXPECT_EQ(stored("a").updated_at, clock.now);
    ASSERT_EQ(written().size(), 2u);
    EXPECT_TRUE(written()[0].hidden);
    EXPECT_FALSE(written()[1].hidden);

    // A write that fails leaves the window up: the note is still open where the user sees it.
    break_writes();
    shell.clear_log();
    shell.window("note-b")->fire(WindowEvent::close_requested);
    // An empty log shows the order: the note is written first, and the window is hidden only once
    // that has worked.
    EXPECT_THAT(shell.log, IsEmpty());
}

TEST_F(NoteWindows, RestoringFromTheStore)
{
    struct Case {
        const char* name;
        bool loaded;
        const char* label;
        std::optional<std::string> error;
    };
    // The label is looked at before the store. "sticky-a" succeeds with nothing done even though
    // the store is not loaded, while "note-a" in the same state is an error.
    for (const auto& [name, loaded, label, error] : {
             Case{"stored note", true, "note-a", std::nullopt},
             Case{"label without the prefix", false, "sticky-a", std::nullopt},
             Case{"note gone from the store", true, "note-gone", "Note not found"},
             Case{"store not loaded", false, "note-a", "Store is not initialized"},
         }) {
        SCOPED_TRACE(name);
        AppState fresh_state;
        shell::testing::RecordingShell fresh_shell;
        App fresh{fresh_shell, fresh_state, clock, journal};
        if (loaded) {
            auto guard = store_mut(fresh_state);
            Note a = make_note("a");
            // Pinned, so that a restored window has a visible sign: it goes on top, which a window
            // just built here is not.
            a.pinned = true;
            **guard = StickyStore{.notes = {a}, .file = {.path = notes_file()}};
        }
        ASSERT_TRUE(fresh_shell.build_window(testing::labelled(label)));
        fresh_shell.clear_log();

        auto result = restore_note_window_from_store(fresh, label);

        if (error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), *error);
        } else {
            EXPECT_TRUE(result);
        }
        // Only a note found in the store moves its window.
        EXPECT_EQ(fresh_shell.window(label)->always_on_top, !error && std::string_view(label) == "note-a");
        if (error || std::string_view(label) != "note-a") {
            EXPECT_THAT(fresh_shell.log, IsEmpty());
        }
    }
}

// Gives the geometry as one value to compare, leaving out the flags and times, which a move must
// not change and which are checked separately.
std::array<double, 4> place_of(const Note& note)
{
    return {note.x, note.y, note.width, note.height};
}

TEST_F(NoteWindows, ANoteOutOfReachOpensInTheNearestWorkAreaAndIsStoredThere)
{
    shell.monitor_work_areas = {{0, 0, 1280, 800}};
    Note lost = make_note("lost");
    lost.x = 5000;
    // Far beyond any int, so the width has to be bounded before it can be compared with a work
    // area.
    lost.width = 1e300;
    Note reachable = make_note("reachable");
    load({lost, reachable});

    ASSERT_TRUE(show_note_window(app(), lost));
    ASSERT_TRUE(show_note_window(app(), reachable));

    const auto& built = shell.window("note-lost")->attributes;
    // The width is cut to the 1280 of the work area, which leaves 0 as the only x that fits. The y
    // of 300 and the height of 220 already fit and stay.
    EXPECT_EQ((std::array{built.x, built.y, built.width, built.height}), (std::array{0.0, 300.0, 1280.0, 220.0}));
    EXPECT_EQ(place_of(stored("lost")), (std::array{0.0, 300.0, 1280.0, 220.0}));
    EXPECT_EQ(stored("lost").updated_at, testing::written_time) << "a window moved is no change of its note";
    ASSERT_EQ(written().size(), 2u);
    EXPECT_EQ(place_of(written()[0]), (std::array{0.0, 300.0, 1280.0, 220.0}));
    // The reachable note opens where it was and its record is not touched.
    EXPECT_EQ(written()[1], reachable);
    EXPECT_EQ(shell.window("note-reachable")->attributes.x, 400.0);
}

TEST_F(NoteWindows, WhenWorkAreasChangeOpenNotesOutOfReachComeBackAndHiddenOnesOnceShown)
{
    shell.monitor_work_areas = {{0, 0, 1280, 800}, {1280, 0, 1920, 1080}};
    Note right = make_note("right");
    right.x = 2000;
    Note left = make_note("left");
    Note hidden = make_note("hidden");
    hidden.x = 2400;
    hidden.hidden = true;
    load({right, left, hidden});
    // The hidden note gets a window as well, so a missing window is not what keeps it from being
    // moved below.
    for (const Note& note : {right, left, hidden})
        window_for(note);
    // Has to come before the first change of work areas, since it is what makes the shell's later
    // changes reach the notes. One call serves both changes below.
    keep_open_notes_in_reach(app());

    // The second monitor is unplugged.
    shell.change_work_areas({{0, 0, 1280, 800}});

    // The window is 300 wide, so the nearest x on the remaining screen is 1280 - 300 = 980.
    EXPECT_THAT(shell.entries("place"), ElementsAre("place note-right 980 300 300 220"));
    EXPECT_EQ(place_of(stored("right")), (std::array{980.0, 300.0, 300.0, 220.0}));
    ASSERT_EQ(written().size(), 3u);
    EXPECT_EQ(written()[0].x, 980.0);
    EXPECT_EQ(written()[1], left);
    // The hidden note keeps its x of 2400 for now. If the monitor comes back before it is shown,
    // its old place is still good.
    EXPECT_EQ(written()[2], hidden);

    // A change that leaves every note in reach moves none and writes nothing.
    shell.clear_log();
    // With the file gone, any write would bring it back, so an empty result below proves that none
    // took place.
    std::filesystem::remove(notes_file());
    shell.change_work_areas({{0, 0, 1280, 800}});
    EXPECT_THAT(shell.entries("place"), IsEmpty());
    EXPECT_THAT(written(), IsEmpty());

    // The hidden note is placed before it is shown.
    shell.clear_log();
    ASSERT_TRUE(show_note_window(app(), stored("hidden")));
    EXPECT_THAT(shell.entries("place"), ElementsAre("place note-hidden 980 300 300 220"));
    // Placing comes first in the log, so the window does not appear out of reach and then jump.
    EXPECT_EQ(shell.log.front(), "place note-hidden 980 300 300 220");
    EXPECT_EQ(stored("hidden").x, 980.0);
    EXPECT_EQ(written().at(2).x, 980.0);
}

TEST_F(NoteWindows, ANewPlaceThatCannotBeWrittenStillOpensTheNoteInReach)
{
    shell.monitor_work_areas = {{0, 0, 1280, 800}};
    Note lost = make_note("lost");
    lost.x = 5000;
    load({lost});
    const auto write_error = break_writes();

    auto result = show_note_window(app(), lost);

    // The error is reported although the window is open, in reach and has its handler. A caller
    // must not take it to mean that nothing was opened.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), write_error);
    auto window = shell.window("note-lost");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->attributes.x, 980.0);
    EXPECT_EQ(window->event_handlers, 1);
    // The place the file could not take is not kept for a later write either.
    EXPECT_EQ(stored(), std::vector{lost});
}

TEST_F(NoteWindows, AWindowThatCannotBeMovedFailsTheShowAndStoresNothing)
{
    shell.monitor_work_areas = {{0, 0, 1280, 800}};
    Note note = make_note("a");
    load({note});
    // Only the window is moved; the stored note still has its reachable x of 400. The show must
    // therefore judge by where the window is now, not by the record.
    window_for(note)->placed.x = 5000;
    shell.fail("place", "refused");

    auto result = show_note_window(app(), note);

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "refused");
    EXPECT_EQ(stored("a"), note);
    // The move comes before the store and the file, so a refused move leaves both as they were.
    // Loading alone writes no file, hence the empty result.
    EXPECT_THAT(written(), IsEmpty());
}

}
}
