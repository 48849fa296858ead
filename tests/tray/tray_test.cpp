/*
 * Drives the tray menu and the global shortcut against the recording shell and checks what reaches
 * the store, notes.json and the log. The fixture loads one open and one completed note and builds
 * the tray; tests then choose menu items by id or call the recorded shortcut handler. That handler
 * is there once a test has called register_shortcuts, so the call has to come first. Failures are
 * arranged with shell.fail or break_writes and read back as results, notifications or standard
 * error.
 */
#include "tray/global_shortcut.h"
#include "tray/tray_menu.h"

#include "tests/support/note_world.h"

#include <gmock/gmock.h>

namespace pellora {
namespace {

using ::testing::ElementsAre;

class Tray : public testing::NoteWorld {
protected:
    void SetUp() override
    {
        // Goes first, so that standard error is captured before load and setup_tray run.
        NoteWorld::SetUp();
        Note completed = testing::make_note("done");
        completed.completed = true;
        completed.hidden = true;
        load({testing::make_note("a"), completed});
        ASSERT_TRUE(setup_tray(app()).has_value());
        // Drops whatever building the tray logged, so that a test can compare the whole log with
        // what its own choice caused.
        shell.clear_log();
    }

    // Plays the shell's part: passes the id to the handler setup_tray left in the recorded tray,
    // so shell.tray must be set.
    void choose(std::string_view item_id) { shell.tray->on_menu_event(item_id); }

    // Counts builds logged since the log was last cleared, not windows open now.
    std::size_t note_windows() const { return shell.entries("build note-").size(); }
};

// Flattens an entry to id, label, state and accelerator; Quit, which has no accelerator, ends in a
// bare bar: "quit|Quit|enabled|".
std::string describe(const shell::MenuEntry& entry)
{
    // Tested first, since std::get for a MenuItem would throw on a separator.
    if (std::holds_alternative<shell::MenuSeparator>(entry))
        return "separator";
    const auto& item = std::get<shell::MenuItem>(entry);
    return item.id + "|" + item.label + "|" + (item.enabled ? "enabled" : "disabled") + "|" +
           item.accelerator.value_or("");
}

TEST_F(Tray, ShowsTheIconWithItsEntriesAndOpensTheMenuOnEitherClick)
{
    ASSERT_TRUE(shell.tray.has_value());
    EXPECT_EQ(shell.tray->id, "pellora-tray");
    EXPECT_EQ(shell.tray->tooltip, "Pellora");
    EXPECT_EQ(shell.tray->image.rgba, shell.icon.rgba);
    EXPECT_EQ(shell.tray->image.width, shell.icon.width);
    EXPECT_TRUE(shell.tray->menu_on_left_click);
    std::vector<std::string> entries;
    for (const auto& entry : shell.tray->menu)
        entries.push_back(describe(entry));
    EXPECT_THAT(entries, ElementsAre("new-note|New Note|enabled|CommandOrControl+Shift+N",
                                     "show-all|Show All Notes|enabled|", "hide-all|Hide All Notes|enabled|",
                                     "all-notes|All Notes|enabled|", "separator", "quit|Quit|enabled|"));
}

TEST_F(Tray, FailsWithTheShellsTextWhenTheIconCannotBeBuilt)
{
    shell.fail("tray", "no tray host");
    auto built = setup_tray(app());
    ASSERT_FALSE(built.has_value());
    EXPECT_EQ(built.error(), "no tray host");
}

TEST_F(Tray, NewNoteStoresAndOpensANoteEachTime)
{
    choose("new-note");
    choose("new-note");

    // Two loaded notes and two new ones, the same in memory as on disk.
    EXPECT_EQ(stored().size(), 4u);
    EXPECT_EQ(written().size(), 4u);
    EXPECT_EQ(note_windows(), 2u);
}

TEST_F(Tray, HideAllAndShowAllActOnTheNotesThatAreNotCompleted)
{
    choose("hide-all");
    EXPECT_TRUE(stored("a").hidden);
    EXPECT_TRUE(written().at(0).hidden);

    choose("show-all");
    EXPECT_FALSE(stored("a").hidden);
    // This one was hidden from the start, and show-all passes over it because it is completed.
    EXPECT_TRUE(stored("done").hidden);
    ASSERT_NE(shell.window("note-a"), nullptr);
    EXPECT_TRUE(shell.window("note-a")->visible);
}

TEST_F(Tray, AllNotesOpensTheListAndChangesNoNote)
{
    const auto before = stored();
    choose("all-notes");
    EXPECT_THAT(shell.log, ElementsAre("notes-list"));
    EXPECT_EQ(stored(), before);
}

TEST_F(Tray, QuitExitsWithStatusZeroAndUnknownItemsDoNothing)
{
    const auto before = stored();
    // Near misses of real ids: empty, other case, a trailing blank, and the word describe gives a
    // separator. Ids have to match exactly.
    for (std::string_view unknown : {"", "New-Note", "quit ", "separator"})
        choose(unknown);
    EXPECT_TRUE(shell.log.empty());
    EXPECT_EQ(stored(), before);

    choose("quit");
    EXPECT_EQ(shell.exit_status, 0);
}

TEST_F(Tray, TheShortcutMakesANoteWhenPressedAndNothingWhenReleased)
{
    ASSERT_TRUE(register_shortcuts(app()).has_value());
    ASSERT_TRUE(shell.shortcut.has_value());
    EXPECT_EQ(shell.shortcut->id, "new-note");
    EXPECT_EQ(shell.shortcut->description, "New Note");
    EXPECT_EQ(shell.shortcut->accelerator, "CommandOrControl+Shift+N");

    shell.shortcut_handler(shell::KeyState::released);
    EXPECT_EQ(stored().size(), 2u);

    for (int press = 0; press < 3; ++press) {
        shell.shortcut_handler(shell::KeyState::pressed);
        shell.shortcut_handler(shell::KeyState::released);
    }
    // Two loaded notes and one for each of three presses; acting on releases as well would give
    // more.
    EXPECT_EQ(stored().size(), 5u);
    EXPECT_EQ(written().size(), 5u);
    EXPECT_EQ(note_windows(), 3u);
}

TEST_F(Tray, AFailedActionIsShownAsANotificationAndNothingOfItIsKept)
{
    ASSERT_TRUE(register_shortcuts(app()).has_value());
    const auto before = stored();
    // Taken after `before`: from here on every write fails, and this text has to turn up in each
    // notification.
    const auto write_error = break_writes();
    const std::function<void()> ways_in[] = {
        [&] { choose("new-note"); },
        [&] { choose("show-all"); },
        [&] { choose("hide-all"); },
        [&] { shell.shortcut_handler(shell::KeyState::pressed); },
    };
    for (std::size_t way = 0; way < std::size(ways_in); ++way) {
        SCOPED_TRACE(way);
        // Emptied for each way in, so that the single notification expected below belongs to this
        // one.
        shell.notifications.clear();

        ways_in[way]();

        ASSERT_EQ(shell.notifications.size(), 1u);
        EXPECT_EQ(shell.notifications[0].title, "Pellora");
        EXPECT_EQ(shell.notifications[0].body, "操作失败：" + write_error);
        // The change is gone from memory too, not just absent from the file.
        EXPECT_EQ(stored(), before);
    }
    EXPECT_EQ(note_windows(), 0u);
    EXPECT_EQ(standard_error(), "");
}

TEST_F(Tray, AFailureThatCannotBeNotifiedGoesToStandardError)
{
    const auto write_error = break_writes();
    // Both the write and the notification fail now; the text printed is the write's error, not the
    // notification's.
    shell.fail("notify", "no notification server");

    choose("new-note");

    EXPECT_EQ(standard_error(), "pellora: " + write_error + "\n");
}

TEST_F(Tray, ARefusedShortcutIsTheFacilitysError)
{
    shell.fail("shortcut", "Control+Shift+N is already grabbed by another application");
    auto registered = register_shortcuts(app());
    ASSERT_FALSE(registered.has_value());
    EXPECT_EQ(registered.error(), "Control+Shift+N is already grabbed by another application");
}

}
}
