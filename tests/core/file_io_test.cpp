/*
 * Exercises the file layer on real temporary directories, from atomic writes and link lookup to
 * reads and clean-up. A lookup gives a path and a FileIdentity. A read or replacement that is
 * given this identity refuses any other file found at the path, and a successful replacement gives
 * the identity to expect next time. Refused writes must leave the directory as it was, so the
 * tests compare its entries as well as the error text. Some expectations depend on the account,
 * because root can give files away and itself owns /dev.
 */
#include "core/file_io.h"

#include "tests/core/file_checks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pellora {
namespace {

using testing::TempDir;
using testing::entries;
using testing::identity;
using testing::mode;
using testing::read_text;
using testing::write_text;

TEST(WriteFileAtomically, ReplacesTheContentAndLeavesNoTemporaryFile)
{
    TempDir temp;
    const auto path = temp.path() / "notes.json";
    ASSERT_TRUE(write_file_atomically(path, "a much longer first content"));
    // The second content is shorter, so any bytes left over from the first would show.
    ASSERT_TRUE(write_file_atomically(path, "second"));
    EXPECT_EQ(read_text(path), "second");
    EXPECT_THAT(entries(temp.path()), ::testing::ElementsAre("notes.json"));
}

TEST(WriteFileAtomically, FailuresLeaveTheOldFileAndNoTemporaryFile)
{
    TempDir temp;
    // The parent directory does not exist, and a write does not create it.
    const auto missing = temp.path() / "missing" / "notes.json";
    const auto no_directory = write_file_atomically(missing, "x");
    ASSERT_FALSE(no_directory);
    EXPECT_EQ(no_directory.error(),
              "cannot create a temporary file in " + missing.parent_path().string() + ": No such file or directory");

    const auto directory = temp.path() / "taken";
    // The directory has something in it, and the refusal must leave it in place without a
    // temporary file beside it.
    std::filesystem::create_directories(directory / "inside");
    const auto over_directory = write_file_atomically(directory, "x");
    ASSERT_FALSE(over_directory);
    EXPECT_EQ(over_directory.error(), directory.string() + " is a directory, not a regular file");
    EXPECT_THAT(entries(temp.path()), ::testing::ElementsAre("taken"));
}

// A write cut off half-way (here by the file size limit, which binds root too) must not reach the target.
TEST(WriteFileAtomically, AWriteCutShortKeepsTheOldContent)
{
    TempDir temp;
    const auto path = temp.path() / "notes.json";
    ASSERT_TRUE(write_file_atomically(path, "old"));

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. When it is ignored, the write fails with "File too
    // large" and the code under test can report it.
    const auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered, since a process without privileges may raise that one again
    // up to the hard limit.
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The content is 100000 bytes against a limit of 4096, so the write can start but not finish.
    const auto written = write_file_atomically(path, std::string(100000, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The limit and the handler go back before the result is checked, because a failing ASSERT
    // leaves the test at once and later tests would inherit them.
    std::signal(SIGXFSZ, saved_handler);

    ASSERT_FALSE(written);
    // The six dots match the random end of the temporary name, which is otherwise built from a
    // dot, the target's name and ".pellora-".
    EXPECT_THAT(written.error(), ::testing::MatchesRegex("cannot write .*/\\.notes\\.json\\.pellora-......: File too large"));
    EXPECT_EQ(read_text(path), "old");
    EXPECT_THAT(entries(temp.path()), ::testing::ElementsAre("notes.json"));
}

// The link stays a link: the temporary file is made beside the target and renamed over it.
TEST(WriteFileAtomically, ThroughALinkReplacesItsTarget)
{
    TempDir temp;
    std::filesystem::create_directories(temp.path() / "data");
    std::filesystem::create_directories(temp.path() / "elsewhere");
    write_text(temp.path() / "elsewhere" / "real.json", "old");
    const auto link = temp.path() / "data" / "notes.json";
    // The target is relative to the link's own directory, data, and not to the working directory
    // of the test.
    std::filesystem::create_symlink("../elsewhere/real.json", link);

    ASSERT_TRUE(write_file_atomically(link, "new"));

    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), "../elsewhere/real.json");
    EXPECT_EQ(read_text(temp.path() / "elsewhere" / "real.json"), "new");
    EXPECT_THAT(entries(temp.path() / "elsewhere"), ::testing::ElementsAre("real.json"));
    // The link is the only entry here, so no temporary file was left on this side either.
    EXPECT_THAT(entries(temp.path() / "data"), ::testing::ElementsAre("notes.json"));
}

TEST(WriteFileAtomically, ADanglingLinkIsRefusedAndNothingIsCreated)
{
    TempDir temp;
    const auto link = temp.path() / "notes.json";
    std::filesystem::create_symlink(temp.path() / "missing.json", link);

    const auto written = write_file_atomically(link, "x");

    ASSERT_FALSE(written);
    // The message names both the link and its missing target, so the user can see which of the two
    // to repair.
    EXPECT_EQ(written.error(), link.string() + " is a symbolic link to " + (temp.path() / "missing.json").string()
                                   + ", which does not exist");
    // The one entry listed is the link itself; the missing target would have appeared here had the
    // write created it.
    EXPECT_THAT(entries(temp.path()), ::testing::ElementsAre("notes.json"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// Every kind of entry the store file can be found as, with what the lookup makes of it.
TEST(FindRegularFile, NamesTheFileBehindLinksAndRefusesEverythingElse)
{
    TempDir temp;
    const auto& dir = temp.path();
    write_text(dir / "plain", "x");
    std::filesystem::create_directories(dir / "sub");
    std::filesystem::create_symlink(dir / "plain", dir / "link");
    // The chain leads from here to sub/hop and on to ../plain, which counts from sub and so ends
    // at the plain file.
    std::filesystem::create_symlink("sub/hop", dir / "chain");
    std::filesystem::create_symlink("../plain", dir / "sub" / "hop");
    std::filesystem::create_symlink(dir / "missing", dir / "dangling");
    // This leads over chain-end to sub/nothing. The refusal names the last target, the one that is
    // missing, and not the link in between.
    std::filesystem::create_symlink("chain-end", dir / "dangling-chain");
    std::filesystem::create_symlink("sub/nothing", dir / "chain-end");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directories(dir / "directory");
    std::filesystem::create_symlink("/dev/null", dir / "device-link");
    std::filesystem::create_symlink(dir / "fifo", dir / "fifo-link");
    std::filesystem::create_symlink("loop", dir / "loop");
    const auto name = [&](const char* entry) { return (dir / entry).string(); };

    // A missing entry is a success without a file, not an error, so a caller can tell "not there
    // yet" from "there but unusable".
    const std::pair<const char*, std::optional<std::filesystem::path>> found[] = {
        {"missing", std::nullopt},
        {"plain", dir / "plain"},
        {"link", dir / "plain"},
        // A relative target counts from its own link's directory.
        {"chain", dir / "sub" / "../plain"},
    };
    for (const auto& [entry, expected] : found) {
        const auto file = find_regular_file(dir / entry);
        ASSERT_TRUE(file) << entry << ": " << file.error();
        // Presence is compared first, because the checks below dereference the result.
        ASSERT_EQ(file->has_value(), expected.has_value()) << entry;
        if (expected) {
            // Paths compare by their elements and not by the file they lead to, so the expected
            // one has to keep the "sub/.." that the lookup leaves in.
            EXPECT_EQ((*file)->path, *expected) << entry;
            // The identity is that of the file at the end of the links, not of the link that was
            // asked for.
            EXPECT_EQ((*file)->identity, identity(*expected)) << entry;
        }
    }

    // For a link, the message names the entry asked for and then where it leads. The /dev/null
    // case depends on the account: root owns /dev and gets as far as the file type, while others
    // are already stopped by the folder's owner.
    const std::pair<const char*, std::string> refused[] = {
        {"dangling", name("dangling") + " is a symbolic link to " + name("missing") + ", which does not exist"},
        {"dangling-chain", name("dangling-chain") + " is a symbolic link to " + name("sub/nothing")
                               + ", which does not exist"},
        {"fifo", name("fifo") + " is a FIFO, not a regular file"},
        {"directory", name("directory") + " is a directory, not a regular file"},
        {"device-link", name("device-link") + " is a symbolic link to /dev/null, which "
                            + (::geteuid() == 0 ? "is a character device, not a regular file"
                                                : "lies in /dev, a folder that belongs to another account")},
        {"fifo-link", name("fifo-link") + " is a symbolic link to " + name("fifo") + ", which is a FIFO, not a "
                                                                                      "regular file"},
        {"loop", name("loop") + " is a symbolic link to " + name("loop")
                     + ", which cannot be examined: Too many levels of symbolic links"},
        // Errors of the lookup itself other than "not found".
        {"plain/inside", name("plain/inside") + " cannot be examined: Not a directory"},
        {"loop/inside", name("loop/inside") + " cannot be examined: Too many levels of symbolic links"},
    };
    for (const auto& [entry, message] : refused) {
        const auto file = find_regular_file(dir / entry);
        ASSERT_FALSE(file) << entry;
        EXPECT_EQ(file.error(), message);
    }
}

// Whoever else can change a folder that a link leads through could point the next write anywhere.
TEST(FindRegularFile, FollowsLinksOnlyIntoFoldersNoOtherAccountCanChange)
{
    TempDir temp;
    const auto& dir = temp.path();
    const auto folder = [&](const char* name, mode_t mode) {
        std::filesystem::create_directories(dir / name);
        // The mode is set separately, because the umask can take bits away when the directory is
        // created. With a umask of 022, for instance, group write would be lost.
        EXPECT_EQ(::chmod((dir / name).c_str(), mode), 0);
        write_text(dir / name / "notes.json", "x");
        return dir / name;
    };
    const auto own = folder("own", 0755);
    const auto group_writable = folder("group", 0775);
    const auto others_writable = folder("others", 0757);
    // The sticky bit makes no difference to the lookup: a folder with mode 01777 is refused just
    // like one that others may write without it.
    const auto sticky = folder("sticky", 01777);
    // This link sits in the shared folder but leads to the user's own one, so the case that uses
    // it can fail only if the folder of each hop is checked, and not just the last.
    std::filesystem::create_symlink(own / "notes.json", others_writable / "hop");

    struct Case {
        std::string name;
        std::filesystem::path first_hop;
        std::string refusal; // empty: followed
    };
    std::vector<Case> cases = {
        {"own folder", own / "notes.json", ""},
        {"group may write", group_writable / "notes.json",
         "lies in " + group_writable.string() + ", a folder that other accounts can write"},
        {"others may write", others_writable / "notes.json",
         "lies in " + others_writable.string() + ", a folder that other accounts can write"},
        {"sticky and shared", sticky / "notes.json",
         "lies in " + sticky.string() + ", a folder that other accounts can write"},
        // The link there could be swapped, even though the file it leads to is in a safe place.
        {"through a link in a shared folder", others_writable / "hop",
         "lies in " + others_writable.string() + ", a folder that other accounts can write"},
    };
    if (::geteuid() == 0) {
        // The mode is the same 0755 as that of the accepted folder, which leaves the owner as the
        // one reason to refuse it.
        const auto foreign = folder("foreign", 0755);
        testing::give_to_other_account(foreign);
        cases.push_back({"another account's folder", foreign / "notes.json",
                         "lies in " + foreign.string() + ", a folder that belongs to another account"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto link = dir / "link";
        // In the first round there is nothing to remove, which is no error. Later it removes the
        // link and leaves the file it leads to.
        std::filesystem::remove(link);
        std::filesystem::create_symlink(c.first_hop, link);
        const auto file = find_regular_file(link);
        if (c.refusal.empty()) {
            // The first test is for an error, the second for a file that was not found.
            ASSERT_TRUE(file && *file) << (file ? "" : file.error());
            EXPECT_EQ((*file)->path, c.first_hop);
        } else {
            ASSERT_FALSE(file);
            // The message always names the first hop, which is enough here because no case gets
            // past a bad folder to a later one.
            EXPECT_EQ(file.error(), link.string() + " is a symbolic link to " + c.first_hop.string() + ", which "
                                        + c.refusal);
        }
    }
}

TEST(ReplaceFile, ReplacesTheExpectedFileKeepingItsModeAndGivesTheNewOne)
{
    TempDir temp;
    const auto path = temp.path() / "notes.json";
    // Passing no identity means that nothing may be at the path yet.
    const auto made = replace_file(path, std::nullopt, "first");
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(mode(path), 0600u) << "a new file is private";
    EXPECT_EQ(*made, identity(path));

    // A change of mode keeps the identity, which consists of device, inode and file type, so the
    // file still counts as the expected one in the next call.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const auto replaced = replace_file(path, *made, "second");
    ASSERT_TRUE(replaced) << replaced.error();
    EXPECT_EQ(read_text(path), "second");
    EXPECT_EQ(mode(path), 0640u);
    EXPECT_EQ(*replaced, identity(path));
    // A caller that writes again must therefore pass the identity from the last write. The one it
    // held before would now be refused.
    EXPECT_NE(*replaced, *made) << "the rename put a new file in place";

    // The file the expected one was is gone, as when its directory was removed: made anew.
    std::filesystem::remove(path);
    // The identity passed here belongs to a file that no longer exists. A missing file is accepted
    // where a different one is not.
    const auto remade = replace_file(path, *replaced, "third");
    ASSERT_TRUE(remade) << remade.error();
    EXPECT_EQ(read_text(path), "third");
    EXPECT_THAT(entries(temp.path()), ::testing::ElementsAre("notes.json"));
}

// Whatever took the expected file's place stays as it is, and so does what a link there leads to.
TEST(ReplaceFile, RefusesAnythingButTheExpectedFileAndChangesNothing)
{
    const std::string replaced_text = ": another file has taken its place since it was read or written";
    struct Case {
        std::string name;
        bool expecting;
        // Puts the newcomer at the path; victim is a second file that a link can lead to.
        std::function<void(const std::filesystem::path& path, const std::filesystem::path& victim)> put;
        std::string reason;
    };
    const Case cases[] = {
        // Each is made under another name and renamed into place, as a swap would be: removing the
        // file first could hand its inode number straight to the newcomer.
        {"another file", true,
         [](const auto& path, const auto&) {
             write_text(path.string() + ".new", "someone else's");
             std::filesystem::rename(path.string() + ".new", path);
         },
         replaced_text},
        {"a link to another file", true,
         [](const auto& path, const auto& victim) {
             std::filesystem::create_symlink(victim, path.string() + ".new");
             std::filesystem::rename(path.string() + ".new", path);
         },
         replaced_text},
        {"a directory", true,
         [](const auto& path, const auto&) {
             std::filesystem::create_directory(path.string() + ".new");
             // A directory cannot be renamed over a regular file, so the file has to go first. The
             // directory already exists by then and cannot receive the freed inode number.
             std::filesystem::remove(path);
             std::filesystem::rename(path.string() + ".new", path);
         },
         replaced_text},
        {"a file where none was", false, [](const auto&, const auto&) {},
         ": something has been put there since it was found missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const auto path = temp.path() / "notes.json";
        const auto victim = temp.path() / "victim";
        write_text(path, "read");
        write_text(victim, "precious");
        ASSERT_EQ(::chmod(victim.c_str(), 0644), 0);
        // Without an expected identity, the file written above plays the part of something that
        // appeared after a lookup had found nothing.
        const auto expected = c.expecting ? std::optional(identity(path)) : std::nullopt;
        c.put(path, victim);
        // The list is taken after the swap, so it describes what the refused write has to leave
        // alone.
        const auto before = entries(temp.path());
        // identity does not follow links, so in the link case this is the link itself and a write
        // that replaced it would show.
        const auto there = identity(path);

        const auto written = replace_file(path, expected, "notes");

        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), (c.expecting ? "cannot replace " : "cannot write ") + path.string() + c.reason);
        EXPECT_EQ(entries(temp.path()), before) << "no temporary file stays";
        EXPECT_EQ(identity(path), there);
        // Had the write gone through the link, the victim would have lost its content, and perhaps
        // its mode.
        EXPECT_EQ(read_text(victim), "precious");
        EXPECT_EQ(mode(victim), 0644u);
    }
}

TEST(RemoveStaleTemporaries, RemovesOnlyTheTemporaryFilesThisProgramMakes)
{
    TempDir temp;
    const auto& dir = temp.path();
    // A name counts as ours only if it is a dot, the file's name, ".pellora-" and exactly six
    // letters or digits. Each name listed here misses one of those conditions.
    std::vector<std::string> kept = {
        ".notes.json.a1B2c3",         // what other programs make
        ".notes.json.backup",
        ".notes.json.pellora-a1-2c3", // not what mkostemp makes
        ".notes.json.pellora-a1B2c",  // too short
        ".notes.json.pellora-a1B2c3d",
        ".other.json.pellora-a1B2c3", // another file's
        "notes.json",
        "notes.json.undecodable-1",
    };
    for (const auto& name : kept)
        write_text(dir / name, "keep");
    // Look-alikes that no write of ours leaves: a directory, and a link whose target must survive too.
    std::filesystem::create_directories(dir / ".notes.json.pellora-dir000" / "inside");
    // "link00", like "dir000" above and "other0" below, has six characters from the allowed set.
    // The names match, so only the kind of entry or its owner can save these.
    std::filesystem::create_symlink("notes.json", dir / ".notes.json.pellora-link00");
    kept.insert(kept.end(), {".notes.json.pellora-dir000", ".notes.json.pellora-link00"});
    // Root is able to delete another account's file, so this one survives only because its owner
    // is checked, not because removing it fails.
    if (::geteuid() == 0) {
        write_text(dir / ".notes.json.pellora-other0", "another account's");
        testing::give_to_other_account(dir / ".notes.json.pellora-other0");
        kept.push_back(".notes.json.pellora-other0");
    }
    for (const char* stale : {".notes.json.pellora-a1B2c3", ".notes.json.pellora-ZZZZZZ"})
        write_text(dir / stale, "stale");

    // The call takes the path of the store file and finds from it both the directory to search and
    // the name that the temporaries must carry.
    remove_stale_temporaries(dir / "notes.json");

    // The lists are compared in order, and the look-alikes were added at the end.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(entries(dir), kept);
    EXPECT_EQ(read_text(dir / "notes.json"), "keep");
}

TEST(CreatePrivateDirectories, MakesEachNewDirectory0700AndLeavesExistingOnesAlone)
{
    TempDir temp;
    // The starting mode is set explicitly, so that the check for 0755 below shows whether the call
    // touched a directory that was already there.
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);

    // Neither level exists yet, and the one in between has to be private as well, not just the
    // last.
    ASSERT_TRUE(create_private_directories(temp.path() / "share" / "data"));
    EXPECT_EQ(mode(temp.path() / "share"), 0700u);
    EXPECT_EQ(mode(temp.path() / "share" / "data"), 0700u);
    EXPECT_EQ(mode(temp.path()), 0755u);

    ASSERT_TRUE(create_private_directories(temp.path() / "share" / "data")) << "an existing directory is fine";

    write_text(temp.path() / "file", "x");
    // A regular file stands in the way, first as a parent and then, in the next call, as the last
    // component. For the latter mkdir alone would report "File exists", but the caller is told
    // that it is not a directory.
    const auto blocked = create_private_directories(temp.path() / "file" / "data");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), "cannot create " + (temp.path() / "file" / "data").string() + ": Not a directory");
    const auto taken = create_private_directories(temp.path() / "file");
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), "cannot create " + (temp.path() / "file").string() + ": Not a directory");
}

TEST(WriteNumberedFile, TakesTheFirstFreeNumberAndNeverOverwrites)
{
    TempDir temp;
    // The number is appended straight to this text, so the stem is a string that ends in the
    // middle of a file name.
    const auto stem = (temp.path() / "copy-").string();
    // With 2 taken, the first call gets 1. The second finds 1 and 2 in use and moves on to 3.
    ASSERT_TRUE(write_file_atomically(stem + "2", "taken"));
    const auto first = write_numbered_file(stem, "one");
    const auto third = write_numbered_file(stem, "three");
    ASSERT_TRUE(first && third);
    EXPECT_EQ(*first, stem + "1");
    EXPECT_EQ(*third, stem + "3");
    EXPECT_EQ(read_text(stem + "1"), "one");
    EXPECT_EQ(read_text(stem + "2"), "taken");
    EXPECT_EQ(read_text(stem + "3"), "three");
}

TEST(ReadFile, GivesTheBytesOrTheReason)
{
    TempDir temp;
    // The length is given because the text contains a zero byte, at which the constructor would
    // otherwise stop. The last byte is not valid UTF-8, so the test also shows that nothing is
    // decoded on the way.
    const std::string bytes("a\0b\xff", 4);
    const auto path = temp.path() / "f";
    ASSERT_TRUE(write_file_atomically(path, bytes));
    EXPECT_EQ(read_file(path), bytes);
    EXPECT_EQ(read_file(path, {.expected = identity(path)}), bytes);
    EXPECT_EQ(read_file(temp.path() / "none").error(),
              "cannot open " + (temp.path() / "none").string() + ": No such file or directory");

    // The write below puts a new file at the same path. It could be read without trouble, so the
    // refusal comes from the identity alone.
    const auto examined = identity(path);
    ASSERT_TRUE(write_file_atomically(path, "replaced"));
    EXPECT_EQ(read_file(path, {.expected = examined}).error(),
              "cannot read " + path.string() + ": another file has taken its place since it was examined");
}

// A FIFO put where a regular file was examined would hold the reader until someone writes to it; the
// alarm ends the test should it wait.
TEST(ReadFile, AFifoInThePlaceOfTheFileIsRefusedWithoutWaiting)
{
    TempDir temp;
    const auto path = temp.path() / "notes.json";
    write_text(path, "{}");
    const auto examined = identity(path);
    // The path stays the same while the kind of entry behind it changes, as could happen between a
    // lookup and a read.
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);

    ::alarm(10);
    const auto read = read_file(path, {.expected = examined});
    ::alarm(0);

    ASSERT_FALSE(read);
    // The identity does not match either, yet the message names the FIFO, so the kind of file is
    // reported ahead of the swap.
    EXPECT_EQ(read.error(), path.string() + " is a FIFO, not a regular file");
}

}
}
