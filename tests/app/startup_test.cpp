/*
 * Runs start_up on a notes file written by the test and checks which windows open, what the file
 * and the shared state hold afterwards, and in what order the shell was asked for things. The
 * fixture points the shell at a data directory in a temporary folder, and a test may place a file
 * there before it starts. Files are written compactly while the store writes them indented, so
 * comparing bytes shows whether start-up wrote. Later tests make single steps fail and check what
 * had already been done by then.
 */
#include "app/startup.h"

#include "core/app_state.h"
#include "core/store.h"
#include "shell/testing/recording_shell.h"
#include "tests/support/clock.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace pellora {
namespace {

namespace fs = std::filesystem;
using shell::testing::RecordingShell;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr std::int64_t start_time = 1'750'000'000'000;
// Earlier than start_time, so a note's updated_at tells whether start-up changed it.
constexpr std::int64_t written_time = 1'700'000'000'000;

// The cases fill this by position, so the order of the members matters: {"a", true, false, {},
// start_time - day} is a hidden note, not completed, without a reminder and deleted one day before
// the start.
struct FileNote {
    std::string id;
    bool hidden = false;
    bool completed = false;
    std::optional<std::int64_t> reminder_at = std::nullopt;
    std::optional<std::int64_t> deleted_at = std::nullopt;
};

// In milliseconds, 86,400,000. The 64-bit type is needed: thirty of these make 2,592,000,000, more
// than a 32-bit int can hold.
constexpr std::int64_t day = 24LL * 60 * 60 * 1000;

// Binary, so that bytes compare exactly. A file that cannot be opened reads as empty.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& path, std::string_view bytes)
{
    // The stream is a temporary, so the file is flushed and closed by the end of this statement
    // and can be read at once.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Compact on purpose: the store writes the indented form, so any write during start-up shows.
std::string compact_store_file(const std::vector<FileNote>& notes)
{
    auto array = nlohmann::json::array();
    for (const auto& note : notes) {
        // The reference is to the element inside the array and is good only until the next one is
        // added; the deletion members below go in through it.
        auto& object = array.emplace_back(nlohmann::json{{"id", note.id}, {"content", "text of " + note.id}, {"color", "mint"},
                         {"x", 400}, {"y", 300}, {"width", 300}, {"height", 200}, {"pinned", false},
                         {"hidden", note.hidden}, {"completed", note.completed},
                         {"reminderAt", note.reminder_at ? nlohmann::json(*note.reminder_at) : nullptr},
                         {"reminderFiredAt", nullptr}, {"createdAt", written_time}, {"updatedAt", written_time}});
        // Files from before deletion have neither member.
        if (note.deleted_at) {
            object["deletedAt"] = *note.deleted_at;
            object["hiddenBeforeDelete"] = false;
        }
    }
    return nlohmann::json{{"notes", array}}.dump();
}

std::vector<std::string> built_labels(const RecordingShell& shell)
{
    // The shell records a build even when it is told to fail it, so a label here means that the
    // window was asked for, not that it exists.
    std::vector<std::string> labels;
    for (const auto& entry : shell.entries("build "))
        labels.push_back(entry.substr(std::string_view("build ").size()));
    return labels;
}

std::vector<Note> stored_notes(const fs::path& file)
{
    auto decoded = decode_store_file(read_file(file));
    EXPECT_TRUE(decoded.has_value()) << (decoded ? "" : decoded.error());
    // A file that does not decode has already been reported above; the empty list lets the caller
    // fail on its size instead of reading a missing value.
    return decoded ? decoded->notes : std::vector<Note>{};
}

// The reminder thread that start-up starts is never joined and keeps its handle to the shell and
// the state, so each test's world is left alive for the rest of the process.
struct World {
    RecordingShell shell;
    AppState state;
    testing::SetClock clock{start_time};
    // Built from the clock, so it has to be declared after it.
    history::NoteJournal journal{clock};
};

class StartUp : public ::testing::Test {
protected:
    // The path is set but the directory is not made; on a first start that is left to start_up.
    void SetUp() override { shell().data_dir = m_temp.path() / "data"; }

    RecordingShell& shell() { return m_world.shell; }
    // Each call wraps the same world, so what start_up left in the state and the journal is there
    // for later calls.
    App app() { return {m_world.shell, m_world.state, m_world.clock, m_world.journal}; }
    fs::path notes_file() const { return m_temp.path() / "data" / "notes.json"; }

    void given_file(std::string_view bytes)
    {
        fs::create_directories(notes_file().parent_path());
        write_file(notes_file(), bytes);
    }

    // The store that start-up left in the shared state.
    std::optional<StickyStore> state_store()
    {
        // The guard can be had even when start-up put no store in place; the optional it guards is
        // then empty, as the failure tests expect. The caller gets a copy, so the guard is let go
        // before the checks run.
        auto guard = store_mut(m_world.state);
        EXPECT_TRUE(guard.has_value());
        if (!guard)
            return std::nullopt;
        return **guard;
    }

    testing::TempDir m_temp;

private:
    World& m_world = *new World;
};

TEST_F(StartUp, FirstStartOpensOneNewNoteAndWritesIt)
{
    ASSERT_TRUE(start_up(app()));

    const auto notes = stored_notes(notes_file());
    ASSERT_EQ(notes.size(), 1u);
    const Note& note = notes[0];
    EXPECT_EQ(note.color, "yellow");
    EXPECT_EQ((std::array{note.x, note.y, note.width, note.height}), (std::array{160.0, 140.0, 320.0, 260.0}));
    EXPECT_FALSE(note.hidden);
    EXPECT_EQ(note.created_at, start_time);

    EXPECT_THAT(built_labels(shell()), ElementsAre(window_label(note.id)));
    const auto& attributes = shell().window(window_label(note.id))->attributes;
    EXPECT_EQ((std::array{attributes.x, attributes.y}), (std::array{160.0, 140.0}));

    auto in_state = state_store();
    ASSERT_TRUE(in_state.has_value());
    // The state and the file must agree: a note created in memory and not saved, or the other way
    // round, fails here.
    EXPECT_EQ(in_state->notes, notes);
    EXPECT_EQ(in_state->file.path, notes_file());
}

TEST_F(StartUp, StepsRunInOrderAndTheReminderThreadStartsLast)
{
    // The reminder of b lies at written_time, well before the clock's start_time, so it is already
    // due when the program starts.
    given_file(compact_store_file({{"a"}, {"b", false, false, written_time}}));

    ASSERT_TRUE(start_up(app()));

    const auto& log = shell().log;
    // An entry that is not found is reported and yields the log's size, so the comparisons below
    // stay well defined.
    auto position = [&](std::string_view entry) {
        auto found = std::ranges::find(log, entry);
        EXPECT_NE(found, log.end()) << entry;
        return found - log.begin();
    };
    const auto accessory = position("accessory");
    const auto tray = position("tray pellora-tray");
    const auto shortcut = position("shortcut CommandOrControl+Shift+N");
    const auto data_dir = position("data-dir");
    const auto first_window = position("build note-a");
    const auto second_window = position("build note-b");
    const auto notified = position("notify Pellora|Reminder: text of b");
    EXPECT_LT(accessory, tray);
    EXPECT_LT(tray, shortcut);
    EXPECT_LT(shortcut, data_dir);
    EXPECT_LT(data_dir, first_window);
    EXPECT_LT(first_window, second_window);
    // The due reminder is delivered by the start-up check, after the windows are restored.
    EXPECT_LT(second_window, notified);
    // Delivery is stamped with the clock's time and saved, not only shown.
    EXPECT_EQ(stored_notes(notes_file())[1].reminder_fired_at, start_time);
}

// Which notes of the file get a window, and whether start-up writes the file.
struct OpenCase {
    const char* name;
    std::vector<FileNote> file;
    std::vector<std::string> windows;  // "new" stands for the note that start-up creates
    // Whether the bytes of the file differ afterwards.
    bool written;
};

// GoogleTest finds this by its name and prints the case's name in place of its raw bytes.
void PrintTo(const OpenCase& open_case, std::ostream* out)
{
    *out << open_case.name;
}

class WhichNotesOpen : public StartUp, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(WhichNotesOpen, OpensTheRightWindowsAndWritesOnlyWhenItMust)
{
    const auto& param = GetParam();
    const std::string original = compact_store_file(param.file);
    given_file(original);

    ASSERT_TRUE(start_up(app()));

    const auto notes = stored_notes(notes_file());
    // The file's notes are all expected to remain, so a longer list means that start-up added one.
    const bool created = notes.size() > param.file.size();
    std::vector<std::string> expected;
    // A created note goes to the end of the list, so its id, unknown beforehand, is read from
    // there.
    for (const auto& id : param.windows)
        expected.push_back(window_label(id == "new" ? notes.back().id : id));
    EXPECT_THAT(built_labels(shell()), ElementsAreArray(expected));
    EXPECT_EQ(read_file(notes_file()) != original, param.written);
    EXPECT_EQ(created, std::ranges::count(param.windows, "new") == 1);

    // Every note of the file is still there, in order; only a note that got a window is open.
    for (std::size_t i = 0; i < param.file.size(); ++i) {
        const auto& note = notes[i];
        EXPECT_EQ(note.id, param.file[i].id);
        EXPECT_EQ(note.completed, param.file[i].completed);
        const bool opened = std::ranges::count(param.windows, note.id) == 1;
        // A note keeps the flag it had unless it was opened. With a, b and c all hidden and a
        // opened, a must now be shown and the other two still hidden; a completed note that was
        // not hidden stays so without a window.
        EXPECT_EQ(note.hidden, !opened && param.file[i].hidden) << note.id;
        // Only a note that was revealed counts as changed and gets start_time. One that was open
        // in the file gets its window without a new stamp.
        EXPECT_EQ(note.updated_at, param.file[i].hidden && opened ? start_time : written_time) << note.id;
    }
}

// Notes neither hidden nor completed open in file order, and the file is left alone. When there
// are none, the first that is neither completed nor deleted is revealed; when there is none of
// those either, a new note is made. Both of these change the file.
INSTANTIATE_TEST_SUITE_P(
    StartUp, WhichNotesOpen,
    ::testing::Values(
        OpenCase{"AllHiddenRevealsOnlyTheFirst", {{"a", true}, {"b", true}, {"c", true}}, {"a"}, true},
        OpenCase{"FirstNotCompletedIsRevealed", {{"a", true, true}, {"b", true}, {"c", true}}, {"b"}, true},
        OpenCase{"AllCompletedMakesANewNote", {{"a", true, true}, {"b", false, true}}, {"new"}, true},
        OpenCase{"EmptyListMakesANewNote", {}, {"new"}, true},
        OpenCase{"SomeOpenInFileOrder", {{"a"}, {"b", true}, {"c"}, {"d", true, true}}, {"a", "c"}, false},
        OpenCase{"HiddenBesideOpenStaysHidden", {{"a", true}, {"b"}}, {"b"}, false},
        OpenCase{"DeletedIsNeverRevealed", {{"a", true, false, {}, start_time - day}, {"b", true}}, {"b"}, true},
        OpenCase{"OnlyDeletedOrCompletedMakesANewNote",
                 {{"a", true, false, {}, start_time - day}, {"b", true, true}}, {"new"}, true},
        OpenCase{"RecentDeletionBesideOpenWritesNothing", {{"a"}, {"b", true, false, {}, start_time - day}}, {"a"},
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartUp, EveryLaterWriteReachesTheListAndTheJournalButStartUpsOwnDoNot)
{
    // Start-up writes (the hidden note revealed) before anyone follows writes: no backup, no history.
    given_file(compact_store_file({{"a", true}}));
    ASSERT_TRUE(start_up(app()));
    EXPECT_THAT(shell().entries("notes-changed"), IsEmpty());
    EXPECT_FALSE(fs::exists(notes_file().parent_path() / "history.sqlite3"));

    // The first change after start-up, made through the shared state, so whatever start_up set to
    // follow writes must see it.
    ASSERT_TRUE(change_loaded_store(app().state, [](StickyStore& store) -> Status {
        store.notes[0].content = "typed over";
        return {};
    }));
    EXPECT_THAT(shell().entries("notes-changed"), ElementsAre("notes-changed"));
    auto versions = app().journal.versions_of("a");
    ASSERT_TRUE(versions) << versions.error();
    ASSERT_EQ(versions->size(), 1u);
    // The journal keeps the text that was replaced, not the one typed over it.
    EXPECT_EQ(versions->front().preview, "text of a");
    EXPECT_TRUE(fs::exists(notes_file().parent_path() / "backups"));
}

TEST_F(StartUp, NotesThatAWriteFindsArrivedReachTheirWindowsOnceTheLoopIsIdle)
{
    given_file(compact_store_file({{"a"}, {"b"}}));
    ASSERT_TRUE(start_up(app()));
    // Another computer changed b, and its file is renamed into place before this one writes.
    auto theirs = stored_notes(notes_file());
    ASSERT_EQ(theirs.size(), 2u);
    theirs[1].content = "changed elsewhere";
    // Later than the written_time b was loaded with, so the arriving copy is the newer one.
    theirs[1].updated_at = start_time;
    write_file(notes_file().string() + ".arriving", encode_store_file(theirs));
    fs::rename(notes_file().string() + ".arriving", notes_file());
    // What start-up logged is dropped, so the entries checked below come from the write alone.
    shell().clear_log();

    ASSERT_TRUE(change_loaded_store(app().state, [](StickyStore& store) -> Status {
        // The local change is to a and the arriving one to b, so neither stands in the way of the
        // other.
        store.notes[0].content = "typed here";
        return {};
    }));
    EXPECT_THAT(shell().entries("emit note-updated"), IsEmpty()) << "no window is touched under the store's lock";
    // Runs idle tasks one at a time until there are none, including those that a task adds.
    while (shell().run_next_idle_task()) {
    }
    const auto told = shell().entries("emit note-updated");
    // One event, for b: the note changed here is not sent to its own window.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_THAT(told[0], HasSubstr("changed elsewhere"));
    EXPECT_THAT(shell().entries("background"), IsEmpty()) << "the folder is not read again to find them";
}

TEST_F(StartUp, DeletionsWhoseThirtyDaysAreOverGoForGood)
{
    // The limit itself counts as over: 30 days to the millisecond goes, 29 days stays. The expired
    // note comes first, so the rest must also keep their order when it is taken out.
    given_file(compact_store_file({{"old", true, false, {}, start_time - 30 * day}, {"a"},
                                   {"young", true, false, {}, start_time - 29 * day}}));
    ASSERT_TRUE(start_up(app()));

    const auto notes = stored_notes(notes_file());
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].id, "a");
    EXPECT_EQ(notes[1].id, "young");
    EXPECT_THAT(built_labels(shell()), ElementsAre("note-a"));
    EXPECT_EQ(state_store()->notes, notes);
}

TEST_F(StartUp, UnavailableShortcutIsOneLineAndStartUpGoesOn)
{
    shell().fail("shortcut", "Control+Shift+N is held by another program");

    ::testing::internal::CaptureStderr();
    const auto started = start_up(app());
    const std::string errors = ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(started);
    // Written before any window exists; the window layer may add lines of its own after it.
    const std::string line = "global shortcut unavailable: Control+Shift+N is held by another program\n";
    EXPECT_EQ(errors.substr(0, line.size()), line);
    // The search starts at 1, past the match at the front, so a hit would be a second copy of the
    // line.
    EXPECT_EQ(errors.find(line, 1), std::string::npos);
    EXPECT_EQ(built_labels(shell()).size(), 1u);
}

TEST_F(StartUp, FailuresStopStartUpWithTheirText)
{
    struct Case {
        const char* key;
        const char* text;
    };
    for (const auto& [key, text] : {Case{"accessory", "no accessory mode"}, Case{"tray", "no tray host"},
                                    Case{"data-dir", "no home directory"}}) {
        SCOPED_TRACE(key);
        // Each failure gets a world of its own, since a start leaves things behind in the state
        // and the shell. Like the fixture's, it is left alive.
        World& world = *new World;
        world.shell.data_dir = shell().data_dir;
        world.shell.fail(key, text);

        const auto started = start_up({world.shell, world.state, world.clock, world.journal});

        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(), text);
        EXPECT_THAT(world.shell.entries("build "), IsEmpty());
        // All three steps come before the store is opened, so a failed start must not leave a
        // notes file.
        EXPECT_FALSE(fs::exists(notes_file()));
    }
}

TEST_F(StartUp, DataDirectoryThatCannotBeMadeFailsStartUp)
{
    // A plain file stands where a parent directory is needed, so making the directory fails
    // whatever rights the test runs with.
    write_file(m_temp.path() / "plain-file", "");
    shell().data_dir = m_temp.path() / "plain-file" / "data";

    const auto started = start_up(app());

    ASSERT_FALSE(started);
    EXPECT_FALSE(started.error().empty());
    EXPECT_THAT(built_labels(shell()), IsEmpty());
    EXPECT_FALSE(state_store().has_value());
}

TEST_F(StartUp, UnreadableFileFailsStartUpAndIsLeftAsItWas)
{
    // The bytes FF and FE cannot occur in UTF-8, so the file fails as text before its JSON
    // matters.
    const std::string invalid_utf8 = "{\"notes\": [\"\xff\xfe\"]}";
    given_file(invalid_utf8);

    const auto started = start_up(app());

    ASSERT_FALSE(started);
    EXPECT_FALSE(started.error().empty());
    // Start-up must stop here rather than begin an empty store, whose first write would replace
    // the person's file.
    EXPECT_EQ(read_file(notes_file()), invalid_utf8);
    EXPECT_THAT(built_labels(shell()), IsEmpty());
    EXPECT_FALSE(state_store().has_value());
}

TEST_F(StartUp, UndecodableFileIsKeptBesideTheNewStore)
{
    // Sound text and sound JSON, but the note has nothing except an id. Unlike bytes that are not
    // UTF-8, this does not stop start-up: the file is set aside and a new store begins.
    const std::string undecodable = "{\"notes\": [{\"id\": \"a\"}]}";
    given_file(undecodable);

    ::testing::internal::CaptureStderr();
    const auto started = start_up(app());
    const std::string errors = ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(started);
    const auto notes = stored_notes(notes_file());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_THAT(built_labels(shell()), ElementsAre(window_label(notes[0].id)));

    // The test does not rely on the name of the copy: it looks for another file in the folder with
    // the same bytes, and then expects standard error to give its path.
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(notes_file().parent_path()))
        if (entry.path() != notes_file() && read_file(entry.path()) == undecodable)
            kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_THAT(errors, HasSubstr(kept[0].string()));
}

TEST_F(StartUp, WindowThatCannotBeShownFailsStartUpAfterTheStoreIsInPlace)
{
    given_file(compact_store_file({{"a"}, {"b"}}));
    shell().fail("build note-a", "cannot build the window");

    const auto started = start_up(app());

    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "cannot build the window");
    // The first failure ends the restoring: b is not asked for, although both notes stay in the
    // store.
    EXPECT_THAT(built_labels(shell()), ElementsAre("note-a"));
    ASSERT_TRUE(state_store().has_value());
    EXPECT_EQ(state_store()->notes.size(), 2u);
}

TEST_F(StartUp, NoteCreatedBeforeALaterFailureStaysWritten)
{
    // The id of the new note is not known yet, so the failure is set for builds in general and not
    // for one label.
    shell().fail("build", "cannot build the window");

    ASSERT_FALSE(start_up(app()));

    // The note is saved before its window is built, so it is still there after a start that failed
    // at the window.
    EXPECT_EQ(stored_notes(notes_file()).size(), 1u);
}

}
}
