/*
 * Checks the lock that lets one holder at a time own a data directory. Taking it has three
 * outcomes: an error, an empty optional when someone else holds it, or the lock itself. The tests
 * provoke each of them on real files in a temporary directory.
 */
#include "shell/gtk/process/instance_lock.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace pellora::shell::gtk {
namespace {

class InstanceLockTest : public ::testing::Test {
protected:
    // Declared before m_dir, which is initialised from it; members are initialised in the order
    // they are declared.
    pellora::testing::TempDir m_temp;
    const std::filesystem::path m_dir = m_temp.path();
};

TEST_F(InstanceLockTest, OneHolderAtATime)
{
    const auto file = m_dir / "data" / "pellora.lock";
    auto first = InstanceLock::try_acquire(file);
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(first->has_value()) << "the missing directory is created and the lock taken";
    EXPECT_EQ(pellora::testing::mode(m_dir / "data"), 0700u) << "the data directory is private to the user";

    // Both attempts come from one process, so the lock has to keep out a second open of the same
    // file. A lock owned by the process as a whole, such as a POSIX record lock, would be granted
    // here.
    auto second = InstanceLock::try_acquire(file);
    ASSERT_TRUE(second) << second.error();
    EXPECT_FALSE(second->has_value()) << "a second holder is kept out";

    // Empties the inner optional, which destroys the lock and thereby releases it.
    first->reset();
    auto after_release = InstanceLock::try_acquire(file);
    ASSERT_TRUE(after_release) << after_release.error();
    EXPECT_TRUE(after_release->has_value());
}

// Anything but another holder is an error, never "go on without the lock".
TEST_F(InstanceLockTest, ReportsEveryOtherReasonTheLockCannotBeTaken)
{
    const auto directory_in_its_place = m_dir / "directory-in-its-place" / "pellora.lock";
    // This creates a directory at the lock file's own path, so opening it as a file fails.
    std::filesystem::create_directories(directory_in_its_place);
    // The temporary stream closes at the end of the statement, leaving a plain file where the
    // second case needs a parent directory.
    std::ofstream(m_dir / "plain-file") << "x";
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {directory_in_its_place, "cannot open the lock file " + directory_in_its_place.string() + ": Is a directory"},
        {m_dir / "plain-file" / "pellora.lock",
         "cannot create " + (m_dir / "plain-file").string() + ": Not a directory"},
    };
    for (const auto& [file, message] : cases) {
        auto lock = InstanceLock::try_acquire(file);
        ASSERT_FALSE(lock) << file;
        EXPECT_EQ(lock.error(), message);
    }
}

}
}
