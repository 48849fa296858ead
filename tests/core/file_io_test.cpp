#include "core/file_io.h"

#include "tests/core/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pellora {
namespace {

using testing::TempDir;
using testing::entries;
using testing::read_text;
using testing::write_text;

TEST(WriteFileAtomically, ReplacesTheContentAndLeavesNoTemporaryFile)
{
    TempDir temp;
    const auto path = temp.path() / "notes.json";
    ASSERT_TRUE(write_file_atomically(path, "a much longer first content"));
    ASSERT_TRUE(write_file_atomically(path, "second"));
    EXPECT_EQ(read_text(path), "second");
    EXPECT_THAT(entries(temp.path()), ::testing::ElementsAre("notes.json"));
}

TEST(WriteFileAtomically, FailuresLeaveTheOldFileAndNoTemporaryFile)
{
    TempDir temp;
    const auto missing = temp.path() / "missing" / "notes.json";
    const auto no_directory = write_file_atomically(missing, "x");
    ASSERT_FALSE(no_directory);
    EXPECT_EQ(no_directory.error(),
              "cannot create a temporary file in " + missing.parent_path().string() + ": No such file or directory");

    const auto directory = temp.path() / "taken";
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
    const auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const auto written = write_file_atomically(path, std::string(100000, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, saved_handler);

    ASSERT_FALSE(written);
    EXPECT_THAT(written.error(), ::testing::MatchesRegex("cannot write .*/\\.notes\\.json\\.......: File too large"));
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
    std::filesystem::create_symlink("../elsewhere/real.json", link);

    ASSERT_TRUE(write_file_atomically(link, "new"));

    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), "../elsewhere/real.json");
    EXPECT_EQ(read_text(temp.path() / "elsewhere" / "real.json"), "new");
    EXPECT_THAT(entries(temp.path() / "elsewhere"), ::testing::ElementsAre("real.json"));
    EXPECT_THAT(entries(temp.path() / "data"), ::testing::ElementsAre("notes.json"));
}

TEST(WriteFileAtomically, ADanglingLinkIsRefusedAndNothingIsCreated)
{
    TempDir temp;
    const auto link = temp.path() / "notes.json";
    std::filesystem::create_symlink(temp.path() / "missing.json", link);

    const auto written = write_file_atomically(link, "x");

    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), link.string() + " is a symbolic link to " + (temp.path() / "missing.json").string()
                                   + ", which does not exist");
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
    std::filesystem::create_symlink("sub/hop", dir / "chain");
    std::filesystem::create_symlink("../plain", dir / "sub" / "hop");
    std::filesystem::create_symlink(dir / "missing", dir / "dangling");
    std::filesystem::create_symlink("chain-end", dir / "dangling-chain");
    std::filesystem::create_symlink("sub/nothing", dir / "chain-end");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directories(dir / "directory");
    std::filesystem::create_symlink("/dev/null", dir / "device-link");
    std::filesystem::create_symlink(dir / "fifo", dir / "fifo-link");
    std::filesystem::create_symlink("loop", dir / "loop");
    const auto name = [&](const char* entry) { return (dir / entry).string(); };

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
        EXPECT_EQ(*file, expected) << entry;
    }

    const std::pair<const char*, std::string> refused[] = {
        {"dangling", name("dangling") + " is a symbolic link to " + name("missing") + ", which does not exist"},
        {"dangling-chain", name("dangling-chain") + " is a symbolic link to " + name("sub/nothing")
                               + ", which does not exist"},
        {"fifo", name("fifo") + " is a FIFO, not a regular file"},
        {"directory", name("directory") + " is a directory, not a regular file"},
        {"device-link", name("device-link") + " is a symbolic link to /dev/null, which is a character device, not a "
                                              "regular file"},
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

TEST(RemoveStaleTemporaries, RemovesOnlyTheTemporaryNamesOfThatFile)
{
    TempDir temp;
    const std::vector<std::string> kept = { // sorted, as entries() gives them
        ".notes.json.a1-2c3",    // not what mkostemp makes
        ".notes.json.a1B2c3d",   // too long
        ".notes.json.abc",       // too short
        ".other.json.a1B2c3",    // another file's
        "notes.json",
        "notes.json.undecodable-1",
    };
    for (const auto& name : kept)
        write_text(temp.path() / name, "keep");
    for (const char* stale : {".notes.json.a1B2c3", ".notes.json.ZZZZZZ", ".notes.json.000000"})
        write_text(temp.path() / stale, "stale");

    remove_stale_temporaries(temp.path() / "notes.json");

    EXPECT_EQ(entries(temp.path()), kept);
}

TEST(CreatePrivateDirectories, MakesEachNewDirectory0700AndLeavesExistingOnesAlone)
{
    TempDir temp;
    const auto mode = [](const std::filesystem::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    };
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);

    ASSERT_TRUE(create_private_directories(temp.path() / "share" / "data"));
    EXPECT_EQ(mode(temp.path() / "share"), 0700u);
    EXPECT_EQ(mode(temp.path() / "share" / "data"), 0700u);
    EXPECT_EQ(mode(temp.path()), 0755u);

    ASSERT_TRUE(create_private_directories(temp.path() / "share" / "data")) << "an existing directory is fine";

    write_text(temp.path() / "file", "x");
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
    const auto stem = (temp.path() / "copy-").string();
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
    const std::string bytes("a\0b\xff", 4);
    ASSERT_TRUE(write_file_atomically(temp.path() / "f", bytes));
    EXPECT_EQ(read_file(temp.path() / "f"), bytes);
    EXPECT_EQ(read_file(temp.path() / "none").error(),
              "cannot open " + (temp.path() / "none").string() + ": No such file or directory");
}

}
}
