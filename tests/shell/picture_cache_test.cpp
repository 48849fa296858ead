#include "shell/gtk/note/picture_cache.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace pellora::shell::gtk {
namespace {

class PictureCacheTest : public ::testing::Test {
protected:
    pellora::testing::TempDir m_temp;
    const std::filesystem::path m_dir = m_temp.path();
};

TEST_F(PictureCacheTest, APictureIsNamedByEverythingItShows)
{
    const PictureCache cache(m_dir / "pictures", "build 1");
    const auto name = cache.name_for("text", 320, 260, 1);
    EXPECT_TRUE(name.ends_with(".png"));
    EXPECT_EQ(cache.name_for("text", 320, 260, 1), name);

    const std::set<std::string> others{
        cache.name_for("text!", 320, 260, 1), cache.name_for("text", 321, 260, 1),
        cache.name_for("text", 320, 261, 1),  cache.name_for("text", 320, 260, 2),
        PictureCache(m_dir / "pictures", "build 2").name_for("text", 320, 260, 1),
        // The parts cannot run into each other.
        cache.name_for("text3", 20, 260, 1),
    };
    EXPECT_EQ(others.size(), 6u);
    EXPECT_FALSE(others.contains(name));
}

TEST_F(PictureCacheTest, PicturesArePrivateAndReadBackWhole)
{
    const PictureCache cache(m_dir / "cache" / "pictures", "build");
    const auto name = cache.name_for("words", 320, 260, 1);
    EXPECT_FALSE(cache.read(name)) << "nothing before the first write";

    ASSERT_TRUE(cache.write(name, std::string("png\0bytes", 9)));
    EXPECT_EQ(cache.read(name), std::string("png\0bytes", 9));
    EXPECT_EQ(pellora::testing::mode(m_dir / "cache"), 0700u);
    EXPECT_EQ(pellora::testing::mode(m_dir / "cache" / "pictures"), 0700u);
    EXPECT_EQ(pellora::testing::mode(m_dir / "cache" / "pictures" / name), 0600u);

    // What is not a regular file of the cache is no picture.
    const auto linked = cache.name_for("linked", 320, 260, 1);
    std::filesystem::create_symlink(m_dir / "cache" / "pictures" / name, m_dir / "cache" / "pictures" / linked);
    EXPECT_FALSE(cache.read(linked));
}

TEST_F(PictureCacheTest, OnlyTheNamedPicturesStay)
{
    const PictureCache cache(m_dir, "build");
    const auto kept = cache.name_for("kept", 320, 260, 1);
    const auto gone = cache.name_for("gone", 320, 260, 1);
    ASSERT_TRUE(cache.write(kept, "a"));
    ASSERT_TRUE(cache.write(gone, "b"));
    ASSERT_TRUE(cache.write(PictureCache::pointer_look_name(kept), "c"));
    ASSERT_TRUE(cache.write(PictureCache::pointer_look_name(gone), "d"));
    std::ofstream(m_dir / ("." + kept + ".Ab12Cd")) << "cut off";
    std::ofstream(m_dir / "notes.txt") << "not ours";

    cache.keep_only({kept});

    EXPECT_TRUE(cache.read(kept));
    EXPECT_FALSE(cache.read(gone));
    EXPECT_TRUE(cache.read(PictureCache::pointer_look_name(kept)));
    EXPECT_FALSE(cache.read(PictureCache::pointer_look_name(gone)));
    EXPECT_FALSE(std::filesystem::exists(m_dir / ("." + kept + ".Ab12Cd")));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "notes.txt"));
}

}
}
