#pragma once

// What the core tests check files with: reading and writing them through the code under test's own
// file layer, their identity, and giving them away to another account.

#include "core/file_io.h"
#include "core/note.h"
#include "tests/support/note_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace pellora::testing {

// A note as notes.json stores it, with only what the tests of files look at set.
inline Note stored_note(std::string id, std::int64_t updated_at, std::string content = "")
{
    return make_note(std::move(id), {.content = std::move(content), .color = "yellow", .x = 0, .y = 0, .width = 320,
                                     .height = 260, .created_at = 1, .updated_at = updated_at});
}

inline std::string read_text(const std::filesystem::path& path)
{
    auto text = read_file(path);
    EXPECT_TRUE(text) << text.error();
    return text.value_or("");
}

inline void write_text(const std::filesystem::path& path, std::string_view text)
{
    const auto written = write_file_atomically(path, text);
    ASSERT_TRUE(written) << written.error();
}

inline FileIdentity identity(const std::filesystem::path& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint32_t>(info.st_mode & S_IFMT)};
}

// Another account, for entries that must not be the user's. Only root can give entries away.
constexpr uid_t other_account = 65534;

inline void give_to_other_account(const std::filesystem::path& path)
{
    ASSERT_EQ(::lchown(path.c_str(), other_account, other_account), 0) << path;
}

}
