/*
 * Takes the note store through its cycle on real temporary directories: load_store makes the data
 * directory if needed and reads notes.json, create_note and update_note change the notes in
 * memory, and persist writes them out. The store remembers which file its load or last write dealt
 * with, so several tests change the disk between load and persist to see whether the write goes
 * ahead, is refused or lands where it should. Results are compared as file bytes, modes and
 * directory listings, because what must stay untouched counts as much as what is written. Times
 * come from a clock set by hand.
 */
#include "core/store.h"

#include "tests/core/file_checks.h"
#include "tests/support/clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <set>
#include <utility>

namespace pellora {
namespace {

using testing::SetClock;
using testing::TempDir;
using testing::entries;
using testing::read_text;
using testing::write_text;

// Builds the store in memory and merely records the path. The disk is not touched until the caller
// persists it, so the path may be one that cannot be written yet.
StickyStore store_with_notes(const std::filesystem::path& path, int count, const Clock& clock)
{
    StickyStore store{.notes = {}, .file = {.path = path}};
    for (int i = 0; i < count; ++i)
        static_cast<void>(create_note(store, clock));
    return store;
}

// Every entry under the directory with its type, and a link's target or a file's bytes, so that a
// replaced, followed or rewritten entry shows.
std::vector<std::string> snapshot(const std::filesystem::path& directory)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        // symlink_status looks at the entry itself and does not follow a link, so a dangling link
        // or a loop can be listed like anything else.
        std::string line = entry.path().lexically_relative(directory).string() + " "
                         + std::to_string(static_cast<int>(entry.symlink_status().type()));
        // A FIFO or a directory gets its type alone. Reading a FIFO that has no writer would block
        // the test.
        if (entry.is_symlink())
            line += " -> " + std::filesystem::read_symlink(entry.path()).string();
        else if (entry.symlink_status().type() == std::filesystem::file_type::regular)
            line += " " + read_text(entry.path());
        found.push_back(line);
    }
    // Directory iteration has no fixed order, so two snapshots can be compared only once sorted.
    std::sort(found.begin(), found.end());
    return found;
}

TEST(LoadStore, MissingFileStartsEmptyAndCreatesTheDirectory)
{
    TempDir temp;
    // Two levels are missing here, so that the mode of the parent made on the way is checked too,
    // not just that of the last directory.
    const auto data_dir = temp.path() / "share" / "app.pellora.notes";
    const auto store = load_store(data_dir);
    ASSERT_TRUE(store) << store.error();
    EXPECT_EQ(store->file.path, data_dir / "notes.json");
    EXPECT_TRUE(store->notes.empty());
    // Loading makes the directory but no notes.json; that appears with the first persist.
    EXPECT_TRUE(entries(data_dir).empty());
    // Notes are private: each directory made for them is the user's alone.
    for (const auto& made : {data_dir.parent_path(), data_dir}) {
        struct stat info {};
        ASSERT_EQ(::stat(made.c_str(), &info), 0) << made;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << made;
        // The mask takes in the set-user, set-group and sticky bits along with the permissions, so
        // none of those may be set either.
        EXPECT_EQ(info.st_mode & 07777, 0700u) << made;
    }
}

TEST(LoadStore, ReadsTheNotesInFileOrder)
{
    TempDir temp;
    SetClock clock(1000);
    auto written = store_with_notes(temp.path() / "notes.json", 3, clock);
    written.notes[1].content = "第二 second";
    ASSERT_TRUE(persist(written));

    const auto loaded = load_store(temp.path());
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->notes, written.notes);
}

TEST(LoadStore, FailsWhenTheDirectoryCannotBeMade)
{
    TempDir temp;
    write_text(temp.path() / "file", "x");
    // "file" is a regular file, so no directory can be made below it and the system answers
    // ENOTDIR, whose text ends the message.
    const auto blocked = load_store(temp.path() / "file" / "data");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), "cannot create " + (temp.path() / "file" / "data").string() + ": Not a directory");
}

// Each of these would hang start-up or be replaced by the first write; each must stop the load and
// leave every entry as it was, stale temporary files included.
TEST(LoadStore, RefusesAnythingButARegularFileAndTouchesNothing)
{
    using Make = std::function<std::string(const std::filesystem::path& notes, const std::filesystem::path& outside)>;
    // Each makes the state and gives the reason the load must report.
    const std::pair<const char*, Make> cases[] = {
        {"FIFO",
         [](const auto& notes, const auto&) {
             EXPECT_EQ(::mkfifo(notes.c_str(), 0600), 0);
             return std::string("is a FIFO, not a regular file");
         }},
        {"directory",
         [](const auto& notes, const auto&) {
             std::filesystem::create_directories(notes);
             write_text(notes / "inside", "x");
             return std::string("is a directory, not a regular file");
         }},
        {"dangling link",
         [](const auto& notes, const auto& outside) {
             std::filesystem::create_symlink(outside / "missing", notes);
             return "is a symbolic link to " + (outside / "missing").string() + ", which does not exist";
         }},
        {"link loop",
         [](const auto& notes, const auto&) {
             // The link holds the bare name "notes.json", which resolves to itself. The message
             // gives the target as a full path, worked out from the directory the link lies in.
             std::filesystem::create_symlink("notes.json", notes);
             return "is a symbolic link to " + notes.string()
                 + ", which cannot be examined: Too many levels of symbolic links";
         }},
        // Another account could swap what the link leads to there for any file of the user's.
        {"link into a folder others can write",
         [](const auto& notes, const auto& outside) {
             // The mode is set with chmod because the umask would take the write bits for others
             // away from a mode given at creation.
             EXPECT_EQ(::chmod(outside.c_str(), 0777), 0);
             // The target is a regular file with a valid document, so the folder it lies in is the
             // one thing left to refuse.
             write_text(outside / "notes.json", R"({"notes":[]})");
             std::filesystem::create_symlink(outside / "notes.json", notes);
             return "is a symbolic link to " + (outside / "notes.json").string() + ", which lies in "
                 + outside.string() + ", a folder that other accounts can write";
         }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        TempDir temp;
        const auto data_dir = temp.path() / "data";
        const auto outside = temp.path() / "outside";
        std::filesystem::create_directories(data_dir);
        std::filesystem::create_directories(outside);
        const auto notes = data_dir / "notes.json";
        const auto reason = make(notes, outside);
        // A load that succeeds would clear away a file with such a name from the data directory.
        // One that refuses notes.json must not get as far as that.
        write_text(data_dir / ".notes.json.pellora-a1B2c3", "stale");
        // Taken after the last entry is in place and over the whole temporary directory, so that a
        // change on the far side of a link shows as well.
        const auto before = snapshot(temp.path());

        const auto loaded = load_store(data_dir);

        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error(), "notes.json at " + notes.string() + " " + reason);
        EXPECT_EQ(snapshot(temp.path()), before);
    }
}

// A link is how a user keeps the notes elsewhere: reading and writing both reach its target.
TEST(LoadStore, ThroughALinkReadsAndPersistsItsTarget)
{
    TempDir temp;
    SetClock clock(5);
    const auto target = temp.path() / "elsewhere" / "real.json";
    std::filesystem::create_directories(target.parent_path());
    auto written = store_with_notes(target, 1, clock);
    ASSERT_TRUE(persist(written));
    const auto link = temp.path() / "data" / "notes.json";
    std::filesystem::create_directories(link.parent_path());
    // A relative target is resolved from the directory that holds the link, here "data", and not
    // from the working directory of the process.
    std::filesystem::create_symlink("../elsewhere/real.json", link);

    auto loaded = load_store(link.parent_path());
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->notes, written.notes);
    static_cast<void>(create_note(*loaded, clock));
    ASSERT_TRUE(persist(*loaded));

    // Had persist renamed its new file over the link, the link would be gone and the target would
    // still hold the old notes.
    EXPECT_EQ(std::filesystem::read_symlink(link), "../elsewhere/real.json");
    EXPECT_EQ(read_text(target), encode_store_file(loaded->notes, loaded->tombstones));
    // The new file is written under a temporary name beside the target; none may be left once the
    // write has succeeded.
    EXPECT_THAT(entries(target.parent_path()), ::testing::ElementsAre("real.json"));
}

// A writer killed mid-write (here by the signal of the file size limit) leaves its temporary file
// under the name it really uses. The next load removes it from the data directory, which the instance
// lock guards; beside a link's target, where another program may be at work, it stays. Look-alikes
// that no write of ours made stay in both places.
TEST(LoadStore, RemovesWhatAWriteCutOffByACrashLeftInTheDataDirectoryOnly)
{
    for (const bool through_link : {false, true}) {
        SCOPED_TRACE(through_link ? "through a link" : "plain file");
        TempDir temp;
        SetClock clock(5);
        const auto data_dir = temp.path() / "data";
        // For the plain file both names mean the same directory, so the second create_directories
        // below finds it there and does nothing.
        const auto file_dir = through_link ? temp.path() / "elsewhere" : data_dir;
        std::filesystem::create_directories(data_dir);
        std::filesystem::create_directories(file_dir);
        auto written = store_with_notes(file_dir / "notes.json", 1, clock);
        ASSERT_TRUE(persist(written));
        if (through_link)
            std::filesystem::create_symlink(file_dir / "notes.json", data_dir / "notes.json");
        auto store = load_store(data_dir);
        ASSERT_TRUE(store) << store.error();
        store->notes[0].content = std::string(100000, 'n');

        // The write runs in a child because the limits and the fatal signal must not reach the
        // test process. The child gets its own copy of the loaded store.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The default action of the signal dumps core; with this limit at zero no core file is
            // left behind.
            const rlimit no_core{0, 0};
            // The note holds 100000 bytes, so its document is bound to cross the 4096-byte limit.
            // The kernel then sends SIGXFSZ in the middle of the write.
            const rlimit small{4096, 4096};
            ::setrlimit(RLIMIT_CORE, &no_core);
            ::setrlimit(RLIMIT_FSIZE, &small);
            // A child inherits ignored signals. If this one were ignored, the write would fail
            // with an error that persist could handle, and nothing would be cut off.
            std::signal(SIGXFSZ, SIG_DFL);
            // If persist returns after all, the child exits with 0 and the parent's check for the
            // signal fails. The plain _exit keeps the child from running on into the rest of the
            // test.
            static_cast<void>(persist(*store));
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
        // Kept as a list because the temporary name is not known beforehand. Besides notes.json it
        // holds just the file that the killed child left.
        const auto cut_off = entries(file_dir);
        ASSERT_EQ(cut_off.size(), 2u) << "the cut-off write left its temporary file";

        // These share the leading part of a temporary name but lack "pellora-", so they must not
        // be taken for one.
        std::vector<std::string> look_alikes = {".notes.json.abc123", ".notes.json.backup"};
        // With the plain file the loop goes through the same directory twice and puts the same
        // entries there again.
        for (const auto& dir : {data_dir, file_dir}) {
            for (const auto& name : look_alikes)
                write_text(dir / name, "keep");
            // This name has the full form of a temporary file, but it belongs to a directory,
            // which the load must leave alone.
            std::filesystem::create_directories(dir / ".notes.json.pellora-dir000");
            // Giving a file to another account takes root rights, so this look-alike exists, and
            // is expected, only when the tests run as root.
            if (::geteuid() == 0) {
                write_text(dir / ".notes.json.pellora-other0", "another account's");
                testing::give_to_other_account(dir / ".notes.json.pellora-other0");
            }
        }
        look_alikes.push_back(".notes.json.pellora-dir000");
        if (::geteuid() == 0)
            look_alikes.push_back(".notes.json.pellora-other0");

        const auto loaded = load_store(data_dir);
        ASSERT_TRUE(loaded) << loaded.error();

        std::vector<std::string> expected = look_alikes;
        // In the data directory this is either the file itself or the link to it. The cut-off file
        // is left out of the list, as the load should have removed it.
        expected.push_back("notes.json");
        if (through_link) {
            std::vector<std::string> beside_target = look_alikes;
            // Beside the target, both entries seen before the load must still be there: notes.json
            // and the file cut off by the crash.
            beside_target.insert(beside_target.end(), cut_off.begin(), cut_off.end());
            std::sort(beside_target.begin(), beside_target.end());
            EXPECT_EQ(entries(file_dir), beside_target);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entries(data_dir), expected);
    }
}

TEST(LoadStore, InvalidUtf8FailsAndLeavesTheFileAlone)
{
    const std::string cases[] = {
        "\x80",             // continuation byte without a lead
        "\xc0\xaf",         // overlong
        "\xe0\x80\xaf",     // overlong
        "\xed\xa0\x80",     // surrogate
        "\xf4\x90\x80\x80", // above U+10FFFF
        "\xe4\xb8",         // cut short
        "\xff",
    };
    for (const auto& bytes : cases) {
        TempDir temp;
        // The bad bytes follow a complete document. Valid text in that place would make the file
        // undecodable and the store would start empty, as the next test shows; broken UTF-8 fails
        // the load instead.
        const std::string text = R"({"notes":[]} )" + bytes;
        write_text(temp.path() / "notes.json", text);
        const auto loaded = load_store(temp.path());
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error(), "cannot read " + (temp.path() / "notes.json").string() + ": not valid UTF-8");
        EXPECT_EQ(read_text(temp.path() / "notes.json"), text);
        // No copy is put beside the file, since the load gave up and no later write of this store
        // can replace it.
        EXPECT_THAT(entries(temp.path()), ::testing::ElementsAre("notes.json"));
    }
}

TEST(LoadStore, UndecodableFileStartsEmptyAndIsKeptBesideIt)
{
    // A lone line break is not an empty file: it has a byte to keep, so it is copied and reported
    // like the others.
    const std::string cases[] = {"not json", "{\"notes\":[1]}", "\n", "{\"notes\":[]} trailing"};
    for (const auto& text : cases) {
        TempDir temp;
        const auto path = temp.path() / "notes.json";
        write_text(path, text);

        ::testing::internal::CaptureStderr();
        const auto loaded = load_store(temp.path());
        const auto logged = ::testing::internal::GetCapturedStderr();

        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_TRUE(loaded->notes.empty());
        const auto copy = temp.path() / "notes.json.undecodable-1";
        EXPECT_EQ(read_text(copy), text);
        EXPECT_EQ(read_text(path), text) << "the original stays until the store writes";
        // The reason is asked of the decoder itself, so that the log line is checked without
        // fixing the decoder's wording here.
        const auto reason = decode_store_file(text).error();
        EXPECT_EQ(logged, "notes.json could not be decoded (" + reason + "); its bytes are kept in " + copy.string() + "\n");
    }
}

TEST(LoadStore, EachUndecodableStartKeepsItsOwnCopy)
{
    TempDir temp;
    const auto path = temp.path() / "notes.json";
    ::testing::internal::CaptureStderr();
    write_text(path, "first broken");
    auto first = load_store(temp.path());
    ASSERT_TRUE(first);
    first->notes.push_back({});
    // Writing over the broken file is allowed, because it is the very file this load read; its
    // bytes live on in the first copy.
    ASSERT_TRUE(persist(*first));
    write_text(path, "second broken");
    // The name ending in 1 is taken by now, so this load must move on to 2 rather than overwrite
    // the earlier copy.
    ASSERT_TRUE(load_store(temp.path()));
    static_cast<void>(::testing::internal::GetCapturedStderr());

    EXPECT_THAT(entries(temp.path()),
                ::testing::ElementsAre("notes.json", "notes.json.undecodable-1", "notes.json.undecodable-2"));
    EXPECT_EQ(read_text(temp.path() / "notes.json.undecodable-1"), "first broken");
    EXPECT_EQ(read_text(temp.path() / "notes.json.undecodable-2"), "second broken");
}

TEST(LoadStore, EmptyFileStartsEmptyWithNothingToKeep)
{
    TempDir temp;
    // With no bytes in the file there is nothing to lose, so neither a copy nor a log line is
    // expected.
    write_text(temp.path() / "notes.json", "");
    ::testing::internal::CaptureStderr();
    const auto loaded = load_store(temp.path());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->notes.empty());
    EXPECT_THAT(entries(temp.path()), ::testing::ElementsAre("notes.json"));
}

TEST(Persist, WritesTheFileFormAndReplacesEverythingBefore)
{
    TempDir temp;
    SetClock clock(5);
    const auto path = temp.path() / "notes.json";
    auto store = store_with_notes(path, 2, clock);
    // The first document is far longer than the second. If the later write went over the old bytes
    // without replacing them, the tail of the first would remain and the comparison would fail.
    store.notes[0].content = std::string(100000, ' ');
    ASSERT_TRUE(persist(store));
    EXPECT_EQ(testing::mode(path), 0600u) << "a new notes.json is private";
    store.notes[0].content = "short";
    ASSERT_TRUE(persist(store)) << "the store knows the file its own write put in place";
    EXPECT_EQ(read_text(path), encode_store_file(store.notes, store.tombstones));
    EXPECT_THAT(entries(temp.path()), ::testing::ElementsAre("notes.json"));
}

// The link was resolved at load: a link changed afterwards, by anyone, does not turn the write
// elsewhere, and the file read keeps the mode it was given.
TEST(Persist, WritesTheFileThatWasReadWhereverTheLinkNowLeads)
{
    TempDir temp;
    SetClock clock(5);
    const auto elsewhere = temp.path() / "elsewhere";
    const auto target = elsewhere / "real.json";
    const auto victim = temp.path() / "victim";
    std::filesystem::create_directories(elsewhere);
    auto written = store_with_notes(target, 1, clock);
    ASSERT_TRUE(persist(written));
    // This differs from the 0600 of a new notes.json, so the check at the end can tell a mode
    // carried over from one set afresh.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    write_text(victim, "precious");
    ASSERT_EQ(::chmod(victim.c_str(), 0644), 0);
    const auto link = temp.path() / "data" / "notes.json";
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_symlink(target, link);

    auto store = load_store(link.parent_path());
    ASSERT_TRUE(store) << store.error();
    // The swap comes after the load. A persist that followed the link again would write to the
    // victim.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(victim, link);
    // The first write replaces the file that was loaded, the second the one the first put there.
    // Both must be recognised as the store's own.
    for (int change = 0; change < 2; ++change) {
        static_cast<void>(create_note(*store, clock));
        const auto persisted = persist(*store);
        ASSERT_TRUE(persisted) << persisted.error();
    }

    EXPECT_EQ(read_text(target), encode_store_file(store->notes, store->tombstones));
    EXPECT_EQ(testing::mode(target), 0640u);
    EXPECT_EQ(read_text(victim), "precious");
    EXPECT_EQ(testing::mode(victim), 0644u);
    EXPECT_EQ(std::filesystem::read_symlink(link), victim);
    EXPECT_THAT(entries(elsewhere), ::testing::ElementsAre("real.json"));
}

// Someone put another file where the store's file was, or one where there was none: the write is
// refused, naming it, and nothing is replaced; the change stays in memory.
TEST(Persist, RefusesToReplaceAnyFileButTheOneItReadOrWrote)
{
    const std::string took_its_place = ": another file has taken its place since it was read or written";
    // One way for the file to change hands. put runs after the load and before the write; existed
    // says whether the load found a file, which also decides how the message begins.
    struct Case {
        std::string name;
        bool through_link;
        bool existed;
        std::function<void(const std::filesystem::path& file, const std::filesystem::path& victim)> put;
        std::string reason;
    };
    const Case cases[] = {
        {"the file replaced", false, true,
         [](const auto& file, const auto&) { write_text(file, "someone else's"); }, took_its_place},
        {"the link's target replaced by a link to another file", true, true,
         [](const auto& file, const auto& victim) {
             // What was a regular file when it was loaded is now a link at the same path, so a
             // write that followed it would reach the victim.
             std::filesystem::remove(file);
             std::filesystem::create_symlink(victim, file);
         },
         took_its_place},
        {"a file put where none was", false, false,
         [](const auto& file, const auto&) { write_text(file, "someone else's"); },
         ": something has been put there since it was found missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        SetClock clock(5);
        const auto data_dir = temp.path() / "data";
        const auto file = (c.through_link ? temp.path() / "elsewhere" : data_dir) / "notes.json";
        const auto victim = temp.path() / "victim";
        std::filesystem::create_directories(data_dir);
        std::filesystem::create_directories(file.parent_path());
        write_text(victim, "precious");
        // Without this step the directory exists but holds no notes.json, and the load records
        // that the file was missing.
        if (c.existed) {
            auto written = store_with_notes(file, 1, clock);
            ASSERT_TRUE(persist(written));
        }
        if (c.through_link)
            std::filesystem::create_symlink(file, data_dir / "notes.json");
        auto store = load_store(data_dir);
        ASSERT_TRUE(store) << store.error();
        c.put(file, victim);
        // Taken after put, so it includes the other file. It must match after the refusal, which
        // also rules out a temporary file left behind.
        const auto before = snapshot(temp.path());
        const auto note = create_note(*store, clock);

        const auto persisted = persist(*store);

        ASSERT_FALSE(persisted);
        EXPECT_EQ(persisted.error(), (c.existed ? "cannot replace " : "cannot write ") + file.string() + c.reason);
        EXPECT_EQ(snapshot(temp.path()), before);
        EXPECT_EQ(store->notes.back(), note);
    }
}

TEST(Persist, FailedWriteKeepsTheChangeForTheNextOne)
{
    TempDir temp;
    SetClock clock(5);
    const auto blocker = temp.path() / "data";
    write_text(blocker, "a regular file where the data directory belongs");
    // The store is built by hand, as load_store would already fail on a regular file in place of
    // its directory.
    auto store = store_with_notes(blocker / "notes.json", 1, clock);
    ASSERT_TRUE(update_note(store, NoteUpdate{.id = store.notes[0].id, .content = "kept"}, clock));

    const auto failed = persist(store);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "cannot create " + blocker.string() + ": Not a directory");
    EXPECT_EQ(store.notes[0].content, "kept");

    // Once the obstacle is gone the same store can be persisted again without a reload; persist
    // makes the directory itself.
    std::filesystem::remove(blocker);
    ASSERT_TRUE(persist(store));
    const auto reloaded = load_store(blocker);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->notes, store.notes);
}

TEST(Persist, RecreatesADataDirectoryDeletedWhileRunning)
{
    TempDir temp;
    SetClock clock(5);
    auto store = load_store(temp.path() / "data");
    ASSERT_TRUE(store);
    static_cast<void>(create_note(*store, clock));
    ASSERT_TRUE(persist(*store));

    // This takes away the file that the store last wrote as well. A file that has vanished is no
    // reason to refuse, unlike one put in its place, so the next write starts the directory and
    // the file anew.
    std::filesystem::remove_all(temp.path() / "data");
    static_cast<void>(create_note(*store, clock));
    const auto written = persist(*store);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(load_store(temp.path() / "data")->notes, store->notes);
}

TEST(CreateNote, CascadesInSixStepsAndStartsOver)
{
    SetClock clock(1234);
    // The path is just a name here: the creation tests do not persist, so nothing is written to
    // the working directory.
    StickyStore store{.notes = {}, .file = {.path = "notes.json"}};
    // Each step adds 28 both ways, so the sixth note lies at 160 + 5 * 28 = 300 and 140 + 5 * 28 =
    // 280. The seventh starts over at the first place.
    const std::pair<double, double> places[] = {{160, 140}, {188, 168}, {216, 196}, {244, 224},
                                                {272, 252}, {300, 280}, {160, 140}, {188, 168}};
    for (const auto& [x, y] : places) {
        const auto note = create_note(store, clock);
        EXPECT_EQ(std::make_pair(note.x, note.y), std::make_pair(x, y)) << "note " << store.notes.size();
        // hidden and completed notes still count for the next place
        store.notes.back().hidden = true;
        store.notes.back().completed = true;
    }
}

TEST(CreateNote, NewNoteDefaultsAndARandomVersion4Id)
{
    SetClock clock(1700000000123);
    StickyStore store{.notes = {}, .file = {.path = "notes.json"}};
    const auto note = create_note(store, clock);
    ASSERT_EQ(store.notes.size(), 1u);
    EXPECT_EQ(store.notes[0], note);
    // An id is 32 lowercase hex digits without dashes: 12 + 1 + 3 + 1 + 15. The thirteenth digit
    // is the version, 4, and the seventeenth holds the variant bits, hence 8, 9, a or b.
    EXPECT_THAT(note.id, ::testing::MatchesRegex("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"));
    // Starting from a copy leaves the id and the place out of the comparison, as neither is set
    // below. The other tests of new notes cover the place.
    Note expected = note;
    expected.content = "";
    expected.color = "yellow";
    expected.width = 320;
    expected.height = 260;
    expected.pinned = expected.hidden = expected.completed = false;
    expected.reminder_at = expected.reminder_fired_at = std::nullopt;
    expected.created_at = expected.updated_at = 1700000000123;
    EXPECT_EQ(note, expected);

    for (int i = 0; i < 50; ++i)
        static_cast<void>(create_note(store, clock));
    std::set<std::string> ids;
    for (const auto& n : store.notes)
        ids.insert(n.id);
    // The set drops duplicates, so equal sizes mean that all 51 ids differ.
    EXPECT_EQ(ids.size(), store.notes.size());
}

TEST(GetNote, FirstExactMatchOnly)
{
    SetClock clock(1);
    auto store = store_with_notes("notes.json", 3, clock);
    store.notes[0].id = "abc";
    store.notes[1].id = "ABC";
    store.notes[2].id = "abc";
    // The first and third notes share an id, and the text tells them apart if the wrong one is
    // returned.
    store.notes[2].content = "second with the same id";

    const auto found = get_note(store, "abc");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, store.notes[0]);
    EXPECT_EQ(get_note(store, "ABC")->id, "ABC");
    EXPECT_EQ(get_note(store, "Abc").error(), "Note not found");
    EXPECT_EQ(get_note(store, "ab").error(), "Note not found");
    // find_note gives a pointer into the store's own vector, not a copy, so adding a note may
    // leave it dangling. A missing id gives null here, where get_note gives an error.
    EXPECT_EQ(find_note(store, "abc"), &store.notes[0]);
    EXPECT_EQ(find_note(store, "x"), nullptr);
}

Note with_reminder(Note note, std::optional<std::int64_t> at, std::optional<std::int64_t> fired_at)
{
    note.reminder_at = at;
    note.reminder_fired_at = fired_at;
    return note;
}

TEST(UpdateNote, AppliesMembersInOrder)
{
    // A reminder due at 10 and delivered at 11, so the cases can tell whether an update keeps or
    // clears the delivery.
    const auto delivered_reminder = [](Note& n) { n = with_reminder(n, 10, 11); };
    const std::int64_t later = 9000;
    const struct {
        std::string name;
        std::function<void(Note&)> before;
        // A member left unset keeps the note's value; one that is set counts even when false, as
        // the case that unhides a note shows.
        NoteUpdate update;
        std::function<void(Note&)> expected_change;
    } cases[] = {
        {"only the id moves updatedAt", [](Note&) {}, {.id = "n"}, [](Note&) {}},
        {"text, any colour and pin", [](Note&) {},
         {.id = "n", .content = "新 text\n", .color = "no such colour", .pinned = true},
         [](Note& n) {
             // The colour is stored as given, without a check against known names.
             n.content = "新 text\n";
             n.color = "no such colour";
             n.pinned = true;
         }},
        {"completed hides whatever hidden says", [](Note&) {}, {.id = "n", .hidden = false, .completed = true},
         [](Note& n) { n.hidden = n.completed = true; }},
        {"uncompleting does not unhide", [](Note& n) { n.hidden = n.completed = true; },
         {.id = "n", .completed = false}, [](Note& n) { n.completed = false; }},
        {"hidden false unhides", [](Note& n) { n.hidden = true; }, {.id = "n", .hidden = false},
         [](Note& n) { n.hidden = false; }},
        {"new reminder time clears the delivery", delivered_reminder,
         {.id = "n", .reminder_at = 20}, [](Note& n) { n = with_reminder(n, 20, std::nullopt); }},
        {"clearReminder wins over reminderAt", delivered_reminder,
         {.id = "n", .reminder_at = 20, .clear_reminder = true},
         [](Note& n) { n = with_reminder(n, std::nullopt, std::nullopt); }},
        {"clearReminder false keeps the reminder", delivered_reminder,
         {.id = "n", .clear_reminder = false}, [](Note&) {}},
    };
    for (const auto& c : cases) {
        SetClock clock(100);
        auto store = store_with_notes("notes.json", 2, clock);
        // The note to update is the second, so that an update landing on the first would show;
        // that one must still carry the time 100 at the end.
        store.notes[1].id = "n";
        c.before(store.notes[1]);
        // Copied after the preparation and before the update, so the expected change is applied to
        // the same starting state that update_note sees.
        Note expected = store.notes[1];
        c.expected_change(expected);
        expected.updated_at = later;

        clock.now = later;
        // The returned note and the one in the store are both compared, so the result must reflect
        // the finished update.
        const auto updated = update_note(store, c.update, clock);
        ASSERT_TRUE(updated) << c.name;
        EXPECT_EQ(*updated, expected) << c.name;
        EXPECT_EQ(store.notes[1], expected) << c.name;
        EXPECT_EQ(store.notes[0].updated_at, 100) << c.name;
    }
}

TEST(UpdateNote, UnknownIdChangesNothingAndDuplicatesChangeTheFirst)
{
    SetClock clock(100);
    auto store = store_with_notes("notes.json", 3, clock);
    const auto before = store.notes;
    clock.now = 200;
    const auto missing = update_note(store, NoteUpdate{.id = "nope", .content = "x"}, clock);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Note not found");
    // Whole notes are compared, so the change times must have stayed at 100 although the clock has
    // moved on.
    EXPECT_EQ(store.notes, before);

    // The first and last notes now share an id; an update goes to the first match and stops there.
    store.notes[2].id = store.notes[0].id;
    ASSERT_TRUE(update_note(store, NoteUpdate{.id = store.notes[0].id, .content = "x"}, clock));
    EXPECT_EQ(store.notes[0].content, "x");
    EXPECT_EQ(store.notes[2].content, "");
}

}
}
