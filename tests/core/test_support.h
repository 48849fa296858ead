/*
 * Helpers for tests that work on real files: a temporary directory that lives as long as its
 * object, a clock that moves only when set, and functions that read, write and inspect entries.
 * Failures go to gtest; a failed ASSERT here ends the helper alone, and the calling test runs on.
 */
#pragma once

#include "core/clock.h"
#include "core/file_io.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace pellora::testing {

// A fresh directory under the system's temporary directory, removed with its content.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pellora-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            ADD_FAILURE() << "mkdtemp failed";
        // mkdtemp has replaced the X's in place, so pattern now holds the real name.
        m_path = pattern;
    }
    // A copy would remove the same directory a second time, perhaps while the other is still in
    // use.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir()
    {
        // With an error code, a failed removal does not throw out of the destructor, which would
        // end the program.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

class FixedClock final : public Clock {
public:
    explicit FixedClock(std::int64_t now)
        : m_now(now)
    {
    }
    std::int64_t now_ms() const override { return m_now; }
    void set(std::int64_t now) { m_now = now; }

private:
    std::int64_t m_now;
};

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
    // Zeroed, so a failed lstat gives the identity 0, 0. A link is identified itself, not its
    // target.
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Permission bits, of the entry itself when it is a link.
inline unsigned mode(const std::filesystem::path& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Another account, for entries that must not be the user's. Only root can give entries away.
constexpr uid_t other_account = 65534;

inline void give_to_other_account(const std::filesystem::path& path)
{
    ASSERT_EQ(::lchown(path.c_str(), other_account, other_account), 0) << path;
}

// File names in a directory, sorted.
inline std::vector<std::string> entries(const std::filesystem::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

}
