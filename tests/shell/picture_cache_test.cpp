#include "shell/gtk/note/picture_cache.h"
#include "shell/gtk/page/editor_place.h"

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
    // Where the page stood in a picture is kept beside the pictures of its note, and goes the same way.
    const auto kept_place = cache.place_name_for("kept");
    const auto gone_place = cache.place_name_for("gone");
    EXPECT_NE(kept_place, kept);
    ASSERT_TRUE(cache.write(kept, "a"));
    ASSERT_TRUE(cache.write(gone, "b"));
    ASSERT_TRUE(cache.write(kept_place, "0 0 0 forward"));
    ASSERT_TRUE(cache.write(gone_place, "0 0 0 forward"));
    std::ofstream(m_dir / ("." + kept + ".Ab12Cd")) << "cut off";
    std::ofstream(m_dir / "notes.txt") << "not ours";

    cache.keep_only({kept, kept_place});

    EXPECT_TRUE(cache.read(kept));
    EXPECT_FALSE(cache.read(gone));
    EXPECT_TRUE(cache.read(kept_place));
    EXPECT_FALSE(cache.read(gone_place));
    EXPECT_FALSE(std::filesystem::exists(m_dir / ("." + kept + ".Ab12Cd")));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "notes.txt"));
}

TEST(EditorPlaceText, APlaceReadsBackAsKeptAndNothingElseIsOne)
{
    for (const EditorPlace place : {EditorPlace{}, EditorPlace{240, 310, 318, true}, EditorPlace{0, 5, 9, false}})
        EXPECT_EQ(EditorPlace::from_text(place.text()), place) << place.text();
    // A file cut off, edited by hand or from another build is no place: the page loads at its start.
    for (const char* text : {"", "240 310", "240 310 318 sideways", "240 310 318 forward more", "-1 0 0 forward",
                             "0 9 5 forward", "a b c forward"})
        EXPECT_FALSE(EditorPlace::from_text(text)) << text;
}

}
}
