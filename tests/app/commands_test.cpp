/*
 * Sends commands by name with JSON arguments through dispatch_command and compares the answer with
 * the notes in memory, the notes in the file and the steps the shell recorded. A call has three
 * outcomes: the name is no command, the command fails with a text, or it answers a JSON value. The
 * helpers answer and error each expect one of the last two and report the others as test failures.
 * Tests load the store and open windows before the call, except where the lack of one is the
 * point.
 */
#include "app/commands.h"

#include "tests/support/note_world.h"

#include <gmock/gmock.h>

namespace pellora {
namespace {

using json = nlohmann::json;
using testing::make_note;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Commands : public testing::NoteWorld {
protected:
    // The outer optional is empty when the name is no command; the Result inside it tells an
    // answer from an error. Keeping both layers lets a test tell "not mine" from "failed".
    std::optional<Result<json>> call(std::string_view name, const json& args = json::object())
    {
        return dispatch_command(app(), name, args);
    }

    // The command's answer, which the test expects to be a success.
    json answer(std::string_view name, const json& args = json::object())
    {
        auto result = call(name, args);
        // An ASSERT cannot be used in a function that returns a value, so the failure is added by
        // hand and a null JSON goes back. The test then carries on and may report further
        // mismatches that follow from this one.
        if (!result) {
            ADD_FAILURE() << name << " was declined";
            return {};
        }
        if (!*result) {
            ADD_FAILURE() << name << " failed: " << result->error();
            return {};
        }
        return **result;
    }

    // The command's error text, which the test expects.
    std::string error(std::string_view name, const json& args = json::object())
    {
        auto result = call(name, args);
        // The order matters: *result may be read only once the optional is known to hold
        // something.
        if (!result || *result) {
            ADD_FAILURE() << name << " did not fail";
            return {};
        }
        return result->error();
    }

    // Parsed again rather than compared as text, so spacing and the order of members make no
    // difference.
    static json as_json(const Note& note) { return json::parse(encode_note_compact(note)); }
};

json update_args(json update)
{
    return {{"update", std::move(update)}};
}

json metrics_args(std::string id, double x, double y, double width, double height)
{
    return {{"metrics", {{"id", std::move(id)}, {"x", x}, {"y", y}, {"width", width}, {"height", height}}}};
}

TEST_F(Commands, OnlyTheSixExactNamesAreCommands)
{
    load({make_note("a")});
    // The arguments would suit get_note, so the name alone decides. The wrong names differ in
    // case, in number or in style, and one is empty; an unset result is wanted here, not an error.
    for (const char* name : {"Get_note", "GET_NOTE", "get_notes", "getNote", "", "note-updated"})
        EXPECT_FALSE(call(name, {{"id", "a"}}).has_value()) << name;
    EXPECT_THAT(shell.log, IsEmpty());
}

TEST_F(Commands, ArgumentsAreDecodedBeforeTheStoreIsReached)
{
    // No store is loaded: a decoding failure still answers first.
    const json update_without_id = {{"content", "x"}};
    const json metrics_without_height = {{"id", "a"}, {"x", 1}, {"y", 1}, {"width", 300}};
    struct Case {
        const char* command;
        json args;
        std::string error;
    };
    // An argument that is absent and one of the wrong type get different texts. Arguments that are
    // null, or that spell the member "ID", count as missing the id, while an id of 5 or null is
    // present but no string.
    for (const auto& [command, args, expected] : {
             Case{"get_note", json::object(), "missing argument \"id\""},
             Case{"get_note", nullptr, "missing argument \"id\""},
             Case{"get_note", {{"ID", "a"}}, "missing argument \"id\""},
             Case{"hide_note", {{"id", 5}}, "invalid argument \"id\": expected a string"},
             Case{"hide_note", {{"id", nullptr}}, "invalid argument \"id\": expected a string"},
             Case{"update_note", json::object(), "missing argument \"update\""},
             Case{"update_note", update_args(update_without_id), decode_note_update(update_without_id).error()},
             Case{"save_window_metrics", {{"id", "a"}}, "missing argument \"metrics\""},
             Case{"save_window_metrics", {{"metrics", metrics_without_height}},
                  decode_window_metrics(metrics_without_height).error()},
         }) {
        SCOPED_TRACE(::testing::Message() << command << " " << args.dump());
        // Two of the expected texts come from the decoders themselves, so the test holds the
        // command to passing them on unchanged, whatever their wording. An empty one would make
        // the comparison below say little.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(error(command, args), expected);
    }
    EXPECT_THAT(shell.log, IsEmpty());
}

TEST_F(Commands, EveryCommandNeedsTheLoadedStore)
{
    // A window is there but load is not called. The arguments below all decode, so the missing
    // store is the only reason left to fail.
    window_for(make_note("a"));
    for (const auto& [command, args] : std::vector<std::pair<const char*, json>>{
             {"get_note", {{"id", "a"}}},
             {"update_note", update_args({{"id", "a"}, {"content", "x"}})},
             {"hide_note", {{"id", "a"}}},
             {"create_note", json::object()},
             {"send_notes_to_back", json::object()},
             {"save_window_metrics", metrics_args("a", 1, 2, 300, 200)},
         })
        EXPECT_EQ(error(command, args), "Store is not initialized") << command;
    EXPECT_THAT(shell.log, IsEmpty());
}

TEST_F(Commands, AnIdNoNoteHasIsNotFound)
{
    // The ids differ only in case: the store has "a", the window and the commands use "A". A
    // lookup that ignored case would find the note and fail the test.
    load({make_note("a")});
    window_for(make_note("A"));
    for (const auto& [command, args] : std::vector<std::pair<const char*, json>>{
             {"get_note", {{"id", "A"}}},
             {"update_note", update_args({{"id", "A"}, {"pinned", true}})},
             {"hide_note", {{"id", "A"}}},
             {"save_window_metrics", metrics_args("A", 1, 2, 300, 200)},
         })
        EXPECT_EQ(error(command, args), "Note not found") << command;
    EXPECT_EQ(stored(), std::vector{make_note("a")});
    // Loading leaves no file behind, so a file here would mean that one of the failed commands had
    // written.
    EXPECT_FALSE(std::filesystem::exists(notes_file()));
    EXPECT_THAT(shell.log, IsEmpty());
}

TEST_F(Commands, GetNoteAnswersTheCompactNote)
{
    Note a = make_note("a");
    a.reminder_at = 1'800'000'000'000;
    // The note asked for is second, so an answer that took the first note would not match.
    load({make_note("first"), a});
    EXPECT_EQ(answer("get_note", {{"id", "a"}}), as_json(a));
}

TEST_F(Commands, UpdateNoteSavesRelevelsTellsThenHides)
{
    // "told" stands for the event with the note as changed.
    struct Case {
        const char* name;
        json update;
        std::vector<std::string> window_steps;
        bool on_top;
    };
    for (const auto& [name, update, window_steps, on_top] : {
             Case{"content only", {{"content", "new text"}}, {"told"}, false},
             Case{"colour", {{"color", "pink"}}, {"told"}, false},
             Case{"pinned",
                  {{"pinned", true}},
                  {"always-on-bottom note-a off", "always-on-top note-a on", "all-workspaces note-a on", "told"},
                  true},
             // The page sends its note's flags along; as they are, the window manager is left alone.
             Case{"pin as it is", {{"pinned", false}}, {"told"}, false},
             Case{"reminder set, still shown", {{"reminderAt", 1'800'000'000'000}, {"hidden", false}}, {"told"}, false},
             // Hidden, its page keeps its copy until it shows again, levelled then.
             Case{"completed", {{"completed", true}}, {"hide note-a"}, false},
             Case{"hidden", {{"hidden", true}}, {"hide note-a"}, false},
         }) {
        SCOPED_TRACE(name);
        load({make_note("a")});
        auto window = window_for(make_note("a"));
        // Moved on before the call, so that the new updated_at can be told from the time the note
        // was loaded with.
        clock.now += 1;
        json with_id = update;
        // The id goes into a copy because the case itself is const; the table can then show only
        // what each update changes.
        with_id["id"] = "a";

        const json answered = answer("update_note", update_args(with_id));

        const Note changed = stored("a");
        EXPECT_EQ(answered, as_json(changed));
        EXPECT_EQ(changed.updated_at, clock.now);
        EXPECT_EQ(written(), std::vector{changed});
        // Re-levelled only when its pin changed, then told; hidden when it went away.
        EXPECT_EQ(window->always_on_top, on_top);
        EXPECT_FALSE(window->always_on_bottom);
        std::vector<std::string> expected = window_steps;
        // The event carries the whole changed note, including its new time, so its text can be
        // filled in only after the command has run.
        std::ranges::replace(expected, std::string("told"), "emit note-updated " + encode_note_compact(changed));
        // The whole filtered sequence is compared, so an extra step, such as a show or a needless
        // level change, fails the case as surely as a missing one. For "pinned" that means three
        // level steps and then the event.
        EXPECT_EQ(steps({"always-on-", "all-workspaces", "emit", "hide", "show"}), expected);
        // This update sets only completed, yet the stored note must be hidden as well. The name is
        // compared as a string_view because comparing two char pointers would compare addresses.
        if (std::string_view(name) == "completed") {
            EXPECT_TRUE(changed.hidden && changed.completed);
        }
    }
}

TEST_F(Commands, UpdateNoteNeverShowsAWindow)
{
    Note a = make_note("a");
    a.hidden = true;
    load({a});
    auto window = window_for(a);

    // Clearing the flag changes what is stored and nothing on screen: the window, built for a
    // hidden note, has to stay as it is.
    answer("update_note", update_args({{"id", "a"}, {"hidden", false}}));

    EXPECT_FALSE(stored("a").hidden);
    EXPECT_FALSE(window->visible);
    EXPECT_THAT(shell.entries("show"), IsEmpty());
}

TEST_F(Commands, UpdateNoteOnANoteWithoutAWindowOnlySaves)
{
    Note a = make_note("a");
    a.hidden = true;
    load({a});

    const json answered = answer("update_note", update_args({{"id", "a"}, {"content", "later"}}));

    EXPECT_EQ(stored("a").content, "later");
    EXPECT_EQ(answered, as_json(stored("a")));
    EXPECT_EQ(written(), stored());
    // With no window there is nothing to tell either, so even the note-updated event is left out.
    EXPECT_THAT(shell.log, IsEmpty());
}

TEST_F(Commands, APageOfADeletedNoteSavesItsTextButCannotBringItBack)
{
    Note gone = make_note("gone");
    gone.hidden = true;
    gone.deleted_at = testing::written_time;
    gone.hidden_before_delete = false;
    load({gone});
    // Its window is still on screen when the page's last save arrives.
    const auto window = window_for(make_note("gone"));

    const json answered =
        answer("update_note", update_args({{"id", "gone"}, {"content", "last words"}, {"hidden", false}}));

    const Note after = stored("gone");
    EXPECT_EQ(answered, as_json(after));
    EXPECT_EQ(after.content, "last words");
    // The same update is taken in part: its content is stored, but its hidden false gives way to
    // the deletion, and deleted_at keeps its time.
    EXPECT_TRUE(after.hidden);
    EXPECT_EQ(after.deleted_at, testing::written_time);
    EXPECT_EQ(written(), stored());
    // The window was built from a plain note and so began visible; the command has to have hidden
    // it.
    EXPECT_FALSE(window->visible);
    EXPECT_THAT(shell.entries("show"), IsEmpty());
    EXPECT_EQ(answer("get_note", {{"id", "gone"}}), as_json(after)) << "a deleted note still answers";
}

TEST_F(Commands, AFailedReLevelKeepsTheSavedChangeAndSendsNothing)
{
    load({make_note("a")});
    window_for(make_note("a"));
    // Of the three level steps that pinning takes, this is the last, after always-on-bottom and
    // always-on-top.
    shell.fail("all-workspaces", "level refused");

    EXPECT_EQ(error("update_note", update_args({{"id", "a"}, {"pinned", true}})), "level refused");

    // Read back from the file: the save comes before the level steps and is not undone when one of
    // them fails. The event and any hide come after them and are not reached.
    EXPECT_TRUE(written().at(0).pinned);
    EXPECT_THAT(shell.entries("emit"), IsEmpty());
    EXPECT_THAT(shell.entries("hide"), IsEmpty());
}

TEST_F(Commands, FailedEventsAndHidesDoNotFailTheCommand)
{
    load({make_note("a"), make_note("b")});
    window_for(make_note("a"));
    window_for(make_note("b"));
    shell.fail("emit", "no pages");
    shell.fail("hide", "stuck");

    // Completing a and hiding b both lead to the hide that fails. Each command still succeeds,
    // because the note is already saved by then; a failed level step, in contrast, is passed on as
    // the command's error.
    const json answered = answer("update_note", update_args({{"id", "a"}, {"completed", true}}));
    EXPECT_EQ(answered, as_json(stored("a")));
    EXPECT_TRUE(stored("a").completed);
    EXPECT_EQ(answer("hide_note", {{"id", "b"}}), nullptr);
}

TEST_F(Commands, AWriteThatFailsAnswersItsTextAndLeavesTheNotesAsTheyWere)
{
    struct Case {
        const char* command;
        json args;
    };
    for (const auto& [command, args] : {
             Case{"update_note", update_args({{"id", "a"}, {"content", "kept"}})},
             Case{"hide_note", {{"id", "a"}}},
             Case{"create_note", json::object()},
             Case{"save_window_metrics", metrics_args("a", 5, 6, 400, 300)},
         }) {
        SCOPED_TRACE(command);
        load({make_note("a")});
        window_for(make_note("a"));
        // Broken anew after each load, and the text it gives is the one the command must answer.
        const auto write_error = break_writes();
        // With the clock moved on, a note stamped in spite of the failure would carry another time
        // than the one loaded.
        clock.now += 1;

        EXPECT_EQ(error(command, args), write_error);

        // Nothing the file did not take stays in memory for a later write to carry.
        EXPECT_EQ(stored(), std::vector{make_note("a")});
        // No event, hide or build may come before the write has succeeded, or the screen would run
        // ahead of the file.
        EXPECT_THAT(shell.log, IsEmpty());
    }
}

TEST_F(Commands, HideNoteHidesTheWindowWithoutAnEventEvenWhenAlreadyHidden)
{
    Note a = make_note("a");
    load({a});
    auto window = window_for(a);

    // The clock goes forward by 1 and then by 2, so the second hide is stamped 3 after the start.
    // Hiding a note that is already hidden is therefore not skipped: it stamps, writes and asks
    // the shell again.
    for (int time : {1, 2}) {
        clock.now += time;
        EXPECT_EQ(answer("hide_note", {{"id", "a"}}), nullptr);
        EXPECT_TRUE(stored("a").hidden);
        EXPECT_EQ(stored("a").updated_at, clock.now);
        EXPECT_EQ(written(), stored());
    }
    EXPECT_FALSE(window->visible);
    EXPECT_THAT(shell.log, ElementsAre("hide note-a", "hide note-a"));
}

TEST_F(Commands, CreateNoteAnswersTheNewNoteAndOpensIt)
{
    load({});

    const json answered = answer("create_note");

    ASSERT_EQ(stored().size(), 1u);
    // The command chooses the id, so the test reads it from the store and looks for the window
    // under the label made from it.
    const Note created = stored().at(0);
    EXPECT_EQ(answered, as_json(created));
    EXPECT_EQ(written(), stored());
    EXPECT_TRUE(shell.window(window_label(created.id)));
}

TEST_F(Commands, SendNotesToBackAnswersNull)
{
    Note pinned = make_note("pinned");
    pinned.pinned = true;
    load({make_note("a"), pinned});
    auto a = window_for(make_note("a"));
    auto p = window_for(pinned);

    EXPECT_EQ(answer("send_notes_to_back"), nullptr);
    // Only the note that is not pinned goes to the bottom; a pinned one keeps its level.
    EXPECT_TRUE(a->always_on_bottom);
    EXPECT_FALSE(p->always_on_bottom);

    shell.fail("all-workspaces", "no workspaces");
    EXPECT_EQ(error("send_notes_to_back"), "no workspaces");
}

TEST_F(Commands, SaveWindowMetricsOfAWindowWhereItsNoteSaysWritesNothing)
{
    Note smallest = make_note("small");
    smallest.width = note_min_width;
    smallest.height = note_min_height;
    for (const auto& [note, reported] : {
             std::pair{make_note("a"), std::array<double, 4>{400, 300, 300, 220}},
             std::pair{smallest, std::array<double, 4>{400, 300, 100, 179.5}},
         }) {
        SCOPED_TRACE(note.id);
        load({note});
        window_for(note);
        clock.now += 1;

        const json answered =
            answer("save_window_metrics", metrics_args(note.id, reported[0], reported[1], reported[2], reported[3]));

        EXPECT_EQ(answered, as_json(note));
        EXPECT_EQ(stored(), std::vector{note});
        EXPECT_FALSE(std::filesystem::exists(notes_file()));
    }
}

TEST_F(Commands, SaveWindowMetricsKeepsTheMinimumSizeAndTouchesNoWindow)
{
    struct Case {
        std::array<double, 4> reported;
        std::array<double, 4> stored;
    };
    // Width and height are raised separately: 100 by 50 becomes 240 by 180, while 240 by 179.5
    // changes only in height. Positions are not limited, so -20 and -5 stay, and fractions such as
    // 640.5 are not rounded.
    for (const auto& [reported, expected] : {
             Case{{10, 20, 100, 50}, {10, 20, 240, 180}},
             Case{{-20, -5, 640.5, 480.25}, {-20, -5, 640.5, 480.25}},
             Case{{0, 0, 240, 179.5}, {0, 0, 240, 180}},
         }) {
        SCOPED_TRACE(::testing::PrintToString(reported));
        // The note that moves is second, so a save that went to the first note would show in the
        // check on "other".
        load({make_note("other"), make_note("a")});
        window_for(make_note("a"));
        // Without this step the check that updated_at stays put would pass even if the command
        // stamped the note.
        clock.now += 1;

        const json answered =
            answer("save_window_metrics", metrics_args("a", reported[0], reported[1], reported[2], reported[3]));

        const Note saved = stored("a");
        EXPECT_EQ((std::array{saved.x, saved.y, saved.width, saved.height}), expected);
        EXPECT_EQ(saved.updated_at, testing::written_time) << "a window moved is no change of its note";
        EXPECT_EQ(answered, as_json(saved));
        EXPECT_EQ(written(), stored());
        EXPECT_EQ(stored("other"), make_note("other"));
        EXPECT_THAT(shell.log, IsEmpty());
    }
}

}
}
