#include "config/app_config.h"

#include <gtest/gtest.h>

namespace pellora::config {
namespace {

std::uint8_t alpha_at(std::span<const std::uint8_t> rgba, std::uint32_t x, std::uint32_t y)
{
    return rgba[(y * default_window_icon_size + x) * 4 + 3];
}

// The icon is decoded from the rendered PNG at build time: a failed or misaligned decode shows as
// the wrong size, an empty image or a glyph that fills the corners.
TEST(DefaultWindowIcon, IsThe32By32GlyphAsRgba)
{
    const auto rgba = default_window_icon_rgba();
    ASSERT_EQ(rgba.size(), 4096u);
    EXPECT_EQ(alpha_at(rgba, 0, 0), 0) << "the corner lies outside the note";
    EXPECT_EQ(alpha_at(rgba, 31, 31), 0);
    EXPECT_EQ(alpha_at(rgba, 16, 16), 255) << "the middle of the note is opaque";
}

}
}
