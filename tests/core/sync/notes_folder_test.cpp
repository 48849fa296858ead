/*
 * Moves a store's notes.json between real directories and checks what is on disk, in the settings
 * and in the StickyStore afterwards. A Scene loads and persists a store in its data directory;
 * move_notes then takes it to another folder, and load_notes has to find it again through the
 * folder recorded in the data directory. Refused moves are run from a table that compares both
 * directories byte for byte before and after. Permission checks run in a child process under
 * another account when the tests are run by root.
 */
#include "core/sync/notes_folder.h"

#include "tests/core/file_checks.h"
#include "tests/support/clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

namespace pellora {
namespace {

using testing::SetClock;
using testing::TempDir;
using testing::entries;
using testing::stored_note;
using testing::read_text;
using testing::write_text;

// A data directory whose notes.json holds the notes, loaded as start-up loads it.
struct Scene {
    // Declared first because data and synced are built from its path, and members are initialised
    // in the order of declaration.
    TempDir temp;
    std::filesystem::path data = temp.path() / "data";
    std::filesystem::path synced = temp.path() / "synced";
    StickyStore store;

    explicit Scene(std::vector<Note> notes = {stored_note("a", 10, "ours")})
    {
        std::filesystem::create_directories(synced);
        // The data directory has not been made at this point, so loading starts from nothing, as
        // on a first start.
        auto loaded = load_notes(data);
        EXPECT_TRUE(loaded) << loaded.error();
        store = std::move(*loaded);
        // Set after loading, then persisted, so that the store in memory and notes.json agree when
        // a test begins. EXPECT is used here because googletest's ASSERT macros cannot be used in
        // a constructor.
        store.notes = std::move(notes);
        EXPECT_TRUE(persist(store));
    }

    // Text that does not decode gives an empty StoreFile, so a comparison with expected notes
    // fails instead of the helper.
    [[nodiscard]] StoreFile file_in(const std::filesystem::path& folder) const
    {
        return decode_store_file(read_text(folder / "notes.json")).value_or(StoreFile{});
    }
};

TEST(MoveNotes, WritesThemThereRecordsTheFolderAndRemovesTheOldFile)
{
    Scene scene({stored_note("a", 10, "one"), stored_note("b", 20, "two")});
    const auto notes = scene.store.notes;

    const auto arrived = move_notes(scene.store, scene.data, scene.synced);
    ASSERT_TRUE(arrived) << arrived.error();
    // The folder held no notes, so none came from there.
    EXPECT_TRUE(arrived->empty());
    EXPECT_EQ(scene.file_in(scene.synced).notes, notes);
    EXPECT_FALSE(std::filesystem::exists(scene.data / "notes.json"));
    EXPECT_EQ(recorded_notes_folder(scene.data).value(), std::optional(scene.synced));
    // The store writes there from now on, and never makes the folder again once it is gone.
    EXPECT_EQ(scene.store.file.path, scene.synced / "notes.json");
    scene.store.notes[0].content = "changed";
    ASSERT_TRUE(persist(scene.store));
    EXPECT_EQ(scene.file_in(scene.synced).notes, scene.store.notes);
    // Still asks for the data directory: loading has to follow the recorded folder to get these
    // notes.
    EXPECT_EQ(load_notes(scene.data)->notes, scene.store.notes);
    std::filesystem::remove_all(scene.synced);
    // Making the folder anew would hide that it is gone, for instance because a disk is not
    // mounted, so the write has to fail.
    EXPECT_FALSE(persist(scene.store));
    EXPECT_FALSE(std::filesystem::exists(scene.synced));
}

TEST(MoveNotes, AFolderThatHoldsNotesAlreadyKeepsEveryNoteOfBoth)
{
    // In our recently deleted already, and with a tombstone in the folder, so the note is gone
    // from the result and the tombstone stays.
    Note deleted_here = stored_note("gone-there", 30);
    deleted_here.deleted_at = 30;
    deleted_here.hidden = true;
    Scene scene({stored_note("both-newer-there", 10, "ours"), stored_note("both-newer-here", 50, "ours"), stored_note("only-here", 10),
                 deleted_here});
    write_text(scene.synced / "notes.json",
               encode_store_file(StoreFile{{stored_note("only-there", 5), stored_note("both-newer-there", 40, "theirs"),
                                            stored_note("both-newer-here", 20, "theirs")},
                                           {{"gone-there", 35}}}));

    const auto arrived = move_notes(scene.store, scene.data, scene.synced);
    ASSERT_TRUE(arrived) << arrived.error();

    // For a note in both places the greater time wins, 40 over 10 and 50 over 20. The losing text
    // is dropped whole: the expected contents are plain "theirs" and "ours", with no separator.
    // Our notes come first, then the one from the folder.
    const StoreFile expected{{stored_note("both-newer-there", 40, "theirs"), stored_note("both-newer-here", 50, "ours"),
                              stored_note("only-here", 10), stored_note("only-there", 5)},
                             {{"gone-there", 35}}};
    EXPECT_EQ(scene.file_in(scene.synced), expected);
    EXPECT_EQ(scene.store.notes, expected.notes);
    // What the folder brought in: a note that replaced ours and one we did not have. The note
    // where ours won is not listed.
    EXPECT_EQ(*arrived, (std::vector{stored_note("both-newer-there", 40, "theirs"), stored_note("only-there", 5)}));
    EXPECT_FALSE(std::filesystem::exists(scene.data / "notes.json"));
}

TEST(MoveNotes, ThroughALinkToAFolderAndBackHome)
{
    Scene scene;
    const auto notes = scene.store.notes;
    const auto link = scene.temp.path() / "link";
    std::filesystem::create_directory_symlink(scene.synced, link);

    ASSERT_TRUE(move_notes(scene.store, scene.data, link));
    // The link itself is recorded, not the folder it leads to.
    EXPECT_EQ(recorded_notes_folder(scene.data).value(), std::optional(link));
    EXPECT_EQ(scene.file_in(scene.synced).notes, notes);

    const auto home = move_notes(scene.store, scene.data, scene.data);
    ASSERT_TRUE(home) << home.error();
    // Moving to the data directory clears the record rather than storing that path.
    EXPECT_EQ(recorded_notes_folder(scene.data).value(), std::optional<std::filesystem::path>());
    EXPECT_EQ(scene.file_in(scene.data).notes, notes);
    // The old file was removed through the link, so the real folder is empty again.
    EXPECT_THAT(entries(scene.synced), ::testing::IsEmpty());
    EXPECT_FALSE(scene.store.file.chosen_folder);
}

// Runs the step as another account when the tests run as root, who may write anywhere; gives its
// exit status.
int as_other_account(const std::filesystem::path& tree, const std::function<bool()>& step)
{
    // The child gives up root's rights below, so the whole tree has to belong to the account it
    // becomes.
    if (::geteuid() == 0)
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tree))
            testing::give_to_other_account(entry.path());
    if (::geteuid() == 0)
        testing::give_to_other_account(tree);
    // A forked child can drop its rights for good while the test goes on as before. What the step
    // changes in memory is lost with the child; files and the exit status are what remain.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first, because after setuid the process may no longer change it. Status 3
        // means that the switch failed, 0 and 1 give the step's answer. _exit leaves without
        // running the destructors and exit handlers copied from the parent.
        if (::geteuid() == 0
            && (::setgid(testing::other_account) != 0 || ::setuid(testing::other_account) != 0))
            ::_exit(3);
        ::_exit(step() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // -1 when a signal ended the child, which no exit status can be mistaken for.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A reason to refuse a move: prepare sets up the scene and returns the folder to ask for, and
// reason is a part of the expected error.
struct Refusal {
    const char* what;
    std::function<std::filesystem::path(Scene&)> prepare;
    std::string reason;
};

// Each file's name and bytes: a file written over shows even when it has its old name.
std::map<std::string, std::string> contents(const std::filesystem::path& directory)
{
    // Looks at one level; a subdirectory is listed with empty contents, so it shows by name.
    std::map<std::string, std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        found[entry.path().filename().string()] = entry.is_regular_file() ? read_text(entry.path()) : "";
    return found;
}

class MoveNotesRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(MoveNotesRefusal, LeavesTheOldFileInUseAndNothingChanged)
{
    Scene scene;
    const auto folder = GetParam().prepare(scene);
    // Copied after prepare has run, as are the two listings, so what the case set up counts as the
    // state to preserve.
    const auto before = scene.store;
    const auto data_before = contents(scene.data);
    const auto synced_before = contents(scene.synced);

    const auto moved = move_notes(scene.store, scene.data, folder);
    ASSERT_FALSE(moved);
    EXPECT_THAT(moved.error(), ::testing::HasSubstr(GetParam().reason));
    EXPECT_EQ(scene.store.file.path, before.file.path);
    EXPECT_EQ(scene.store.notes, before.notes);
    EXPECT_EQ(scene.store.writes, before.writes);
    EXPECT_EQ(contents(scene.data), data_before);
    // The settings among them: no folder is recorded.
    EXPECT_EQ(contents(scene.synced), synced_before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MoveNotesRefusal,
    ::testing::Values(
        Refusal{"missing", [](Scene& scene) { return scene.temp.path() / "nowhere"; }, "nowhere 不存在"},
        Refusal{"a file",
                [](Scene& scene) {
                    write_text(scene.synced / "file", "x");
                    return scene.synced / "file";
                },
                "file 不是文件夹"},
        Refusal{"the current folder", [](Scene& scene) { return scene.data / "."; }, "便签已在 " },
        Refusal{"a folder that other accounts can write",
                [](Scene& scene) {
                    // Lets everyone write. The next case grants it to the group alone, which has
                    // to be refused as well.
                    std::filesystem::permissions(scene.synced, std::filesystem::perms::all);
                    return scene.synced;
                },
                "synced 其他账户也能写入"},
        Refusal{"a folder that other accounts can write through its group",
                [](Scene& scene) {
                    ::chmod(scene.synced.c_str(), 0770);
                    return scene.synced;
                },
                "synced 其他账户也能写入"},
        Refusal{"a notes.json there that is no notes document",
                [](Scene& scene) {
                    write_text(scene.synced / "notes.json", "{not json");
                    return scene.synced;
                },
                "notes.json holds no notes that can be read"},
        Refusal{"settings that cannot be written",
                [](Scene& scene) {
                    // A directory in the place of the settings file makes the write fail even for
                    // root, whom permissions would not stop.
                    std::filesystem::create_directory(scene.data / settings_file_name);
                    return scene.synced;
                },
                "is a directory, not a regular file"},
        Refusal{"settings that cannot be written over the folder's own notes",
                [](Scene& scene) {
                    // With notes in the folder already, a failed move must leave that file with
                    // its own bytes, not with the merged notes.
                    write_text(scene.synced / "notes.json", encode_store_file(StoreFile{{stored_note("theirs", 1)}}));
                    std::filesystem::create_directory(scene.data / settings_file_name);
                    return scene.synced;
                },
                "is a directory, not a regular file"}),
    [](const auto& info) {
        // googletest takes letters, digits and underscores in these names, so "a file" becomes
        // "a_file". The texts must stay distinct after the replacement.
        std::string name = info.param.what;
        std::ranges::replace_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

TEST(MoveNotes, RefusesAFolderItCannotWrite)
{
    Scene scene;
    const auto file_before = read_text(scene.data / "notes.json");
    ::chmod(scene.synced.c_str(), 0500);
    // The step answers with a bool because a failed expectation in the child would not reach the
    // parent's results. Root could write despite the 0500 above, hence the other account.
    const auto status = as_other_account(scene.temp.path(), [&] {
        const auto moved = move_notes(scene.store, scene.data, scene.synced);
        return !moved && moved.error().find(" 不能写入：") != std::string::npos
            && scene.store.file.path == scene.data / "notes.json";
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_text(scene.data / "notes.json"), file_before);
    EXPECT_THAT(entries(scene.synced), ::testing::IsEmpty());
    // No settings file either, so a later start still looks in the data directory.
    EXPECT_FALSE(std::filesystem::exists(scene.data / settings_file_name));
}

TEST(LoadNotes, ARecordedFolderThatIsMissingFailsAndIsNotMade)
{
    Scene scene;
    ASSERT_TRUE(move_notes(scene.store, scene.data, scene.synced));
    // The record still names the old path. Loading must report that rather than start an empty
    // notes.json in either place.
    std::filesystem::rename(scene.synced, scene.temp.path() / "elsewhere");

    const auto loaded = load_notes(scene.data);
    ASSERT_FALSE(loaded);
    EXPECT_THAT(loaded.error(), ::testing::StartsWith("the notes folder " + scene.synced.string() + " is missing"));
    EXPECT_FALSE(std::filesystem::exists(scene.synced));
    EXPECT_FALSE(std::filesystem::exists(scene.data / "notes.json"));
}

TEST(LoadNotes, SettingsThatCannotBeReadFail)
{
    const std::pair<std::string, std::string> cases[] = {
        {R"({"notesFolder": 3})", "\"notesFolder\" is not a string"},
        // It would follow the folder the program was started in.
        {R"({"notesFolder": "synced"})", "\"notesFolder\" is not an absolute path"},
    };
    for (const auto& [settings, reason] : cases) {
        Scene scene;
        // The scene's notes.json is valid, so the failure comes from the settings alone and must
        // not be passed over by loading that file.
        write_text(scene.data / settings_file_name, settings);
        const auto loaded = load_notes(scene.data);
        ASSERT_FALSE(loaded);
        EXPECT_THAT(loaded.error(), ::testing::HasSubstr(reason));
    }
}

TEST(MoveNotes, RefusesAFolderOfAnotherAccount)
{
    // Skipped without root, since chown to another account needs its rights.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder away";
    Scene scene;
    ASSERT_EQ(::chown(scene.synced.c_str(), testing::other_account, testing::other_account), 0);
    // Runs as root, who could write there, so it is the ownership that is refused and not a failed
    // write.
    const auto moved = move_notes(scene.store, scene.data, scene.synced);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), scene.synced.string() + " 属于另一个账户");
}

}
}
