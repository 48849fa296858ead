#include "core/file_io.h"

#include "tests/core/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

namespace pellora {
namespace {

using testing::TempDir;
using testing::entries;
using testing::read_text;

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
    EXPECT_EQ(over_directory.error(), "cannot replace " + directory.string() + ": Is a directory");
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
