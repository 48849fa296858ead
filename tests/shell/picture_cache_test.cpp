/*
 * Exercises the on-disk picture cache through its public calls, with a fresh temporary directory
 * for each test. A test opens a cache, asks it for a name, writes bytes under that name and reads
 * them back, while std::filesystem and POSIX calls plant or inspect entries behind the cache's
 * back. The name carries the picture's size in pixels, and pictures are checked against it on both
 * reading and writing. The last tests cover the font stamps and the text form of an editor place.
 */
#include "shell/gtk/note/picture_cache.h"
#include "shell/gtk/page/editor_place.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

namespace pellora::shell::gtk {
namespace {

// The bytes of a PNG as far as the cache reads them: the signature and the header chunk, then filler.
std::string png_of(int width, int height, std::size_t size = 64)
{
    // The explicit length of 16 is needed because the literal holds zero bytes, at which a plain C
    // string would end. Eight bytes of signature, four of chunk length and four of chunk type put
    // the width at offset 16 and the height at offset 20.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // PNG stores numbers with the highest byte first, so 320 becomes 00 00 01 40.
    for (const int value : {width, height})
        for (const int shift : {24, 16, 8, 0})
            bytes.push_back(static_cast<char>((value >> shift) & 0xff));
    // A size below the 24 bytes built so far is raised to 24, so the header stays whole; a test
    // that wants a short one cuts the result itself.
    bytes.resize(std::max(size, bytes.size()), '\x08');
    return bytes;
}

std::string read_all(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_all(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

class PictureCacheTest : public ::testing::Test {
protected:
    PictureCache open(const std::filesystem::path& directory, std::string rendering = "build") const
    {
        // value() throws when the directory is refused, so tests that expect a refusal call
        // PictureCache::open themselves.
        return PictureCache::open(directory, std::move(rendering)).value();
    }

    pellora::testing::TempDir m_temp;
    // Initialized from m_temp, so it must stay declared after it. The directory is not created
    // here, which lets a test put a link in its place first.
    const std::filesystem::path m_dir = m_temp.path() / "pictures";
};

TEST_F(PictureCacheTest, APictureIsNamedByEverythingItShowsAndSaysItsSizeInPixels)
{
    const auto cache = open(m_dir, "build 1");
    const auto name = cache.name_for("text", 320, 260, 1);
    EXPECT_TRUE(name.ends_with("-320x260.png")) << name;
    EXPECT_TRUE(cache.name_for("text", 320, 260, 2).ends_with("-640x520.png"));
    EXPECT_EQ(cache.name_for("text", 320, 260, 1), name);

    // A set drops duplicates, so a size of six proves that the names differ from each other as
    // well as from the first one. Joined without a separator, "text3" with 20 and "text" with 320
    // would both read "text320".
    const std::set<std::string> others{
        cache.name_for("text!", 320, 260, 1), cache.name_for("text", 321, 260, 1),
        cache.name_for("text", 320, 261, 1),  cache.name_for("text", 320, 260, 2),
        open(m_dir, "build 2").name_for("text", 320, 260, 1),
        // The parts cannot run into each other.
        cache.name_for("text3", 20, 260, 1),
    };
    EXPECT_EQ(others.size(), 6u);
    EXPECT_FALSE(others.contains(name));
}

TEST_F(PictureCacheTest, PicturesArePrivateAndReadBackWhole)
{
    const auto cache = open(m_temp.path() / "cache" / "pictures");
    const auto name = cache.name_for("words", 320, 260, 1);
    EXPECT_FALSE(cache.read(name)) << "nothing before the first write";

    const auto picture = png_of(320, 260);
    ASSERT_TRUE(cache.write(name, picture));
    EXPECT_EQ(cache.read(name), picture);
    // The parent directory did not exist either, so it too must come out closed to other accounts.
    EXPECT_EQ(pellora::testing::mode(m_temp.path() / "cache"), 0700u);
    EXPECT_EQ(pellora::testing::mode(m_temp.path() / "cache" / "pictures"), 0700u);
    EXPECT_EQ(pellora::testing::mode(m_temp.path() / "cache" / "pictures" / name), 0600u);
}

TEST_F(PictureCacheTest, WhatIsNotAPictureOfItsNameIsRefusedAndRemoved)
{
    const auto cache = open(m_dir);
    const auto name = cache.name_for("words", 320, 260, 1);
    ASSERT_TRUE(cache.write(name, png_of(320, 260)));
    const auto path = m_dir / name;
    const auto outside = m_temp.path() / "elsewhere.png";
    write_all(outside, png_of(320, 260));

    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    // Each plant leaves one unacceptable entry at the picture's path. 320 by 260 and 260 by 320
    // both make 83200 pixels, so comparing areas would not tell them apart. The cut at 20 bytes
    // keeps the width and loses the height. The FIFO has no writer, so a plain blocking open for
    // reading would hang the test.
    const Case cases[] = {
        {"another size", [&] { write_all(path, png_of(6000, 6000)); }},
        {"another size at the same count of pixels", [&] { write_all(path, png_of(260, 320)); }},
        {"no PNG", [&] { write_all(path, "GIF89a and then some more bytes to fill the header"); }},
        {"a header cut short", [&] { write_all(path, png_of(320, 260).substr(0, 20)); }},
        {"more bytes than any picture of its size", [&] { write_all(path, png_of(320, 260, max_png_bytes({320, 260}) + 1)); }},
        {"a link to a picture", [&] { std::filesystem::create_symlink(outside, path); }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
    };
    for (const auto& [what, plant] : cases) {
        // Clears the good picture before the first case, and whatever a failed case left behind. A
        // leftover link would be followed by write_all and would change the file outside.
        std::filesystem::remove(path);
        plant();
        EXPECT_FALSE(cache.read(name)) << what;
        // symlink_status looks at the entry itself; exists(path) would follow a link and answer
        // for its target.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path))) << what << " stays";
    }
    EXPECT_EQ(read_all(outside), png_of(320, 260)) << "what a link led to is left alone";

    // The largest file a picture of its size may be is still one.
    write_all(path, png_of(320, 260, max_png_bytes({320, 260})));
    EXPECT_TRUE(cache.read(name));
}

TEST_F(PictureCacheTest, AWriteReplacesALinkAtThePicturesNameAndNeverFollowsIt)
{
    const auto cache = open(m_dir);
    const auto name = cache.name_for("words", 320, 260, 1);
    ASSERT_TRUE(cache.write(name, png_of(320, 260)));
    const auto outside = m_temp.path() / "precious.txt";
    write_all(outside, "the user's own file");
    std::filesystem::remove(m_dir / name);
    std::filesystem::create_symlink(outside, m_dir / name);

    // The 100 byte picture differs from the 64 byte one written earlier, so the read below can
    // only match if this write took effect.
    ASSERT_TRUE(cache.write(name, png_of(320, 260, 100)));
    EXPECT_EQ(read_all(outside), "the user's own file");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(m_dir / name)));
    EXPECT_EQ(pellora::testing::mode(m_dir / name), 0600u);
    EXPECT_EQ(cache.read(name), png_of(320, 260, 100));

    // Both refusals happen before the stored picture is touched: the last read still finds the 100
    // byte one.
    EXPECT_FALSE(cache.write(name, png_of(6000, 6000))) << "only a picture of the size its name says";
    EXPECT_FALSE(cache.write("no-size.png", png_of(320, 260)));
    EXPECT_EQ(cache.read(name), png_of(320, 260, 100));
}

TEST_F(PictureCacheTest, ADirectoryThatOthersControlIsRefused)
{
    // The link's target is a directory of the test's own account with mode 0700, so the link is
    // the only ground left for refusing it.
    const auto elsewhere = m_temp.path() / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    ::chmod(elsewhere.c_str(), 0700);
    std::filesystem::create_symlink(elsewhere, m_dir);
    auto linked = PictureCache::open(m_dir, "build");
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error(), m_dir.string() + " is a symbolic link");

    // Removes the link and leaves its target, so the next open starts with no directory at this
    // path.
    std::filesystem::remove(m_dir);
    auto cache = open(m_dir);
    const auto name = cache.name_for("words", 320, 260, 1);
    ASSERT_TRUE(cache.write(name, png_of(320, 260)));
    // Changed under a cache in use: neither read nor written there any more.
    std::filesystem::rename(m_dir, m_temp.path() / "moved");
    std::filesystem::create_symlink(m_temp.path() / "moved", m_dir);
    // The picture can still be reached through the link, so a check made only when the cache was
    // opened would let this read succeed. The refused read also leaves the file in place, unlike a
    // read that finds a wrong picture.
    EXPECT_FALSE(cache.read(name));
    EXPECT_FALSE(cache.write(name, png_of(320, 260)));
    EXPECT_TRUE(std::filesystem::exists(m_temp.path() / "moved" / name));
    std::filesystem::remove(m_dir);
    std::filesystem::rename(m_temp.path() / "moved", m_dir);

    ::chmod(m_dir.c_str(), 0755);
    auto open_to_others = PictureCache::open(m_dir, "build");
    ASSERT_FALSE(open_to_others);
    EXPECT_EQ(open_to_others.error(), m_dir.string() + " is open to other accounts");

    // Giving a directory to another account normally needs root, so other runs skip this part. The
    // mode goes back to 0700 first, or the refusal could be for the mode instead of the owner.
    if (::geteuid() == 0) {
        ::chmod(m_dir.c_str(), 0700);
        ASSERT_EQ(::chown(m_dir.c_str(), 4242, 4242), 0);
        auto foreign = PictureCache::open(m_dir, "build");
        ASSERT_FALSE(foreign);
        EXPECT_EQ(foreign.error(), m_dir.string() + " belongs to another account");
    }
}

TEST_F(PictureCacheTest, OnlyTheNamedPicturesStay)
{
    const auto cache = open(m_dir);
    const auto kept = cache.name_for("kept", 320, 260, 1);
    const auto gone = cache.name_for("gone", 320, 260, 1);
    // Where the page stood in a picture is kept beside the pictures of its note, and goes the same way.
    const auto kept_place = cache.place_name_for("kept");
    const auto gone_place = cache.place_name_for("gone");
    EXPECT_NE(kept_place, kept);
    ASSERT_TRUE(cache.write(kept, png_of(320, 260)));
    ASSERT_TRUE(cache.write(gone, png_of(320, 260)));
    // A place is plain text and is accepted under its own kind of name, though the same bytes
    // would be no picture.
    ASSERT_TRUE(cache.write(kept_place, "0 0 0 forward"));
    ASSERT_TRUE(cache.write(gone_place, "0 0 0 forward"));
    // These two are written straight to disk, as leftovers whose names match nothing that is kept.
    write_all(m_dir / (kept + ".Ab12Cd"), "cut off");
    write_all(m_dir / "0123abcd.png", "from an older build");
    ASSERT_TRUE(cache.write(PictureCache::pointer_look_name(kept), png_of(320, 260)));
    ASSERT_TRUE(cache.write(PictureCache::pointer_look_name(gone), png_of(320, 260)));

    // The pointer look of the kept picture is not listed and must survive through the picture it
    // belongs to. Of the eight entries three stay: the picture, its pointer look and its place.
    cache.keep_only({kept, kept_place});

    EXPECT_TRUE(cache.read(kept));
    EXPECT_FALSE(cache.read(gone));
    EXPECT_TRUE(cache.read(PictureCache::pointer_look_name(kept)));
    EXPECT_FALSE(cache.read(PictureCache::pointer_look_name(gone)));
    EXPECT_TRUE(cache.read(kept_place));
    EXPECT_FALSE(cache.read(gone_place));
    // Counting the entries also catches the two leftovers, which the reads above do not ask about.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), {}), 3);
}

TEST_F(PictureCacheTest, TheFontsStampChangesWithTheFontConfiguration)
{
    const auto watched = m_temp.path() / "fonts";
    std::filesystem::create_directory(watched);
    const auto stamp = modification_stamp({watched, m_temp.path() / "missing"});
    EXPECT_EQ(modification_stamp({watched, m_temp.path() / "missing"}), stamp);
    // A directory's time moves by the file system's clock tick; made to move here without waiting.
    write_all(watched / "added.ttf", "font");
    // The first entry is the access time, left as it is, and the second the modification time.
    // This has to follow the write, because adding a file sets the directory's modification time
    // again.
    const timespec earlier[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, watched.c_str(), earlier, 0), 0);
    EXPECT_NE(modification_stamp({watched, m_temp.path() / "missing"}), stamp);

    // The user's own configuration counts.
    const char* had = std::getenv("XDG_CONFIG_HOME");
    // Copied, because the setenv below may invalidate the pointer that getenv returned.
    const std::string before_setting = had ? had : "";
    ::setenv("XDG_CONFIG_HOME", m_temp.path().c_str(), 1);
    const auto fonts = font_configuration_stamp();
    std::filesystem::create_directory(m_temp.path() / "fontconfig");
    write_all(m_temp.path() / "fontconfig" / "fonts.conf", "<fontconfig/>");
    EXPECT_NE(font_configuration_stamp(), fonts);
    if (had)
        ::setenv("XDG_CONFIG_HOME", before_setting.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST(EditorPlaceText, APlaceReadsBackAsKeptAndNothingElseIsOne)
{
    // A valid form is not enough: "0 9 5 forward" has three numbers and a known word, yet it is
    // refused.
    for (const EditorPlace place : {EditorPlace{}, EditorPlace{240, 310, 318, true}, EditorPlace{0, 5, 9, false}})
        EXPECT_EQ(EditorPlace::from_text(place.text()), place) << place.text();
    // A file cut off, edited by hand or from another build is no place: the page loads at its start.
    for (const char* text : {"", "240 310", "240 310 318 sideways", "240 310 318 forward more", "-1 0 0 forward",
                             "0 9 5 forward", "a b c forward"})
        EXPECT_FALSE(EditorPlace::from_text(text)) << text;
}

}
}
