#include "shell/gtk/instance_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace pellora::shell::gtk {
namespace {

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() / ("pellora-lock-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::filesystem::path m_dir;
};

TEST_F(InstanceLockTest, OneHolderAtATime)
{
    const auto file = m_dir / "data" / "pellora.lock";
    auto first = InstanceLock::try_acquire(file);
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(first->has_value()) << "the missing directory is created and the lock taken";

    auto second = InstanceLock::try_acquire(file);
    ASSERT_TRUE(second) << second.error();
    EXPECT_FALSE(second->has_value()) << "a second holder is kept out";

    first->reset();
    auto after_release = InstanceLock::try_acquire(file);
    ASSERT_TRUE(after_release) << after_release.error();
    EXPECT_TRUE(after_release->has_value());
}

TEST_F(InstanceLockTest, ReportsADirectoryThatCannotBeMade)
{
    std::filesystem::create_directories(m_dir);
    std::ofstream(m_dir / "plain-file") << "x";
    auto lock = InstanceLock::try_acquire(m_dir / "plain-file" / "pellora.lock");
    ASSERT_FALSE(lock);
    EXPECT_TRUE(lock.error().starts_with("cannot create " + (m_dir / "plain-file").string() + ": ")) << lock.error();
}

}
}
