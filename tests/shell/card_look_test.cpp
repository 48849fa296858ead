/*
 * Checks the card's look, which is parsed from the JSON file that the page build writes, and the
 * text geometry computed from it. The first two tests read the real build output, so the page has
 * to be built before they can pass. One takes it as it is, the other damages one member at a time
 * and expects an error naming that member. The geometry test needs no file, because it fills in a
 * look by hand.
 */
#include "shell/gtk/note/card_look.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace pellora::shell::gtk {
namespace {

// Gives an empty string when the file cannot be opened; the tests then fail on their first use of
// the content rather than here.
std::string page_build_look()
{
    // The macro has to be a string literal, since it is joined to the file name by literal
    // concatenation.
    std::ifstream file(PELLORA_PAGE_DIST "/card_look.json");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(CardLook, ReadsWhatThePageBuildWrote)
{
    const auto look = parse_card_look(page_build_look());
    ASSERT_TRUE(look) << look.error();
    // Every colour the page offers has its own paper; one it does not know draws as the first.
    for (const char* color : {"yellow", "mint", "blue", "rose"})
        EXPECT_TRUE(look->papers.contains(color)) << color;
    EXPECT_NE(look->paper_for("mint").paper, look->paper_for("blue").paper);
    EXPECT_EQ(look->paper_for("no such colour").paper, look->papers.begin()->second.paper);
    EXPECT_NE(look->edge, look->pinned_edge);
    EXPECT_FALSE(look->insets.empty());
    EXPECT_GT(look->due_ring_width, 0);
}

TEST(CardLook, RefusesALookThatLacksWhatTheCardNeeds)
{
    const std::string full = page_build_look();
    // An array is valid JSON, so this reaches the check for an object instead of failing as
    // unreadable text.
    EXPECT_EQ(parse_card_look("[]").error(), "the card's look is not a JSON object");
    EXPECT_FALSE(parse_card_look("not json"));
    struct Case {
        std::string from;
        std::string to;
        std::string error;
    };
    // Each row renames one key, which keeps the text valid JSON and leaves exactly that member
    // missing. The patterns rely on the build writing no space around the colon.
    for (const auto& [from, to, error] : {
             Case{"\"radius\":", "\"corner\":", "the card's look lacks the number \"radius\""},
             Case{"\"pinnedEdge\":", "\"pinned\":", "the card's look lacks the colour \"pinnedEdge\""},
             Case{"\"fontFamily\":", "\"font\":", "the card's look lacks the string \"fontFamily\""},
             Case{"\"paper\":{", "\"papers\":{", "the card's look lacks the object \"paper\""},
         }) {
        std::string broken = full;
        const auto at = broken.find(from);
        // Without this stop, replace would throw on npos when the build output no longer holds the
        // pattern.
        ASSERT_NE(at, std::string::npos) << from;
        broken.replace(at, from.size(), to);
        const auto look = parse_card_look(broken);
        ASSERT_FALSE(look) << from;
        EXPECT_EQ(look.error(), error);
    }
}

TEST(CardLook, PlacesTheTextInsideTheEditingAreaBetweenTheEmptyRows)
{
    // Only the fields that the geometry uses are set. The left edge is border plus padding, 1 + 16
    // = 17, and the line pitch is font size times line height, 16 * 1.45 = 23.2. The clip area
    // runs from below the toolbar, 1 + 38 = 39, to above the status row, 200 - 1 - 23 = 176.
    CardLook look;
    look.border_width = 1;
    look.toolbar_height = 38;
    look.status_height = 23;
    look.padding_top = 13;
    look.padding_left = 16;
    look.padding_right = 16;
    look.font_size = 16;
    look.line_height = 1.45;
    const auto place = place_text(look, 300, 200);
    EXPECT_DOUBLE_EQ(place.x, 17);
    EXPECT_DOUBLE_EQ(place.y, 1 + 38 + 13);
    EXPECT_DOUBLE_EQ(place.width, 300 - 2 - 32);
    EXPECT_DOUBLE_EQ(place.line_pitch, 23.2);
    EXPECT_DOUBLE_EQ(place.clip_top, 39);
    EXPECT_DOUBLE_EQ(place.clip_bottom, 200 - 1 - 23);
    // The font's own height centred in the line: 4.1 px above a font 15 px tall.
    EXPECT_DOUBLE_EQ(baseline(place, 52, 12, 3), 52 + 4.1 + 12);

    // A window narrower and lower than the card's frame: no room, nothing negative.
    const auto tiny = place_text(look, 20, 40);
    // The plain sums would give a width of 20 - 2 - 32 = -14 and a clip bottom of 40 - 1 - 23 =
    // 16, above the clip top at 39. The width stops at 0 and the clip area closes up instead.
    EXPECT_DOUBLE_EQ(tiny.width, 0);
    EXPECT_DOUBLE_EQ(tiny.clip_bottom, tiny.clip_top);
}

}
}
