/*
 * Checks the arithmetic that keeps a note where a person can grab it, on plain rectangles without
 * a window or a store. One function tells whether enough of the toolbar lies in a work area,
 * another moves or shrinks a note until it does, and a third turns stored doubles into bounded
 * whole pixels. They are meant to be chained: bound first, then bring into reach, as the last test
 * does with the largest doubles.
 */
#include "windows/note_placement.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace pellora {
namespace {

using shell::Rectangle;

// The four numbers are x, y, width and height, so this area ends at x 1280 and y 800.
const std::vector<Rectangle> one_screen = {{0, 0, 1280, 800}};
// A laptop at the left and a taller monitor to its right, a panel at the top of the laptop.
const std::vector<Rectangle> two_screens = {{0, 30, 1280, 770}, {1280, 0, 1920, 1080}};

TEST(NotePlacement, ReachableWhen48By38OfTheToolbarLieInOneWorkArea)
{
    struct Case {
        const char* what;
        Rectangle note;
        std::vector<Rectangle> areas;
        bool reachable;
    };
    // The edge cases differ by one pixel. A note at x 1232 leaves 1280 - 1232 = 48 px on the
    // screen and one at -272 leaves -272 + 320 = 48. At y 762 the 38 px toolbar ends at 800, at
    // 763 it is cut.
    const Case cases[] = {
        {"wholly inside", {160, 140, 320, 260}, one_screen, true},
        {"48 px of toolbar at the right edge", {1232, 100, 320, 260}, one_screen, true},
        {"47 px of toolbar at the right edge", {1233, 100, 320, 260}, one_screen, false},
        {"48 px of toolbar at the left edge", {-272, 100, 320, 260}, one_screen, true},
        {"47 px of toolbar at the left edge", {-273, 100, 320, 260}, one_screen, false},
        {"toolbar just above the top", {100, -1, 320, 260}, one_screen, false},
        {"toolbar at the bottom, body below", {100, 762, 320, 260}, one_screen, true},
        {"toolbar cut by the bottom", {100, 763, 320, 260}, one_screen, false},
        {"toolbar under the panel", {100, 10, 320, 260}, two_screens, false},
        {"on the second monitor", {2000, 900, 320, 260}, two_screens, true},
        {"below the laptop beside the taller monitor", {300, 900, 320, 260}, two_screens, false},
        {"half under the laptop's panel, reachable on the second monitor", {1240, 10, 320, 260}, two_screens, true},
        {"far away", {5000, 5000, 320, 260}, one_screen, false},
        {"no monitors", {160, 140, 320, 260}, {}, false},
    };
    for (const auto& [what, note, areas, reachable] : cases)
        EXPECT_EQ(is_reachable(note, areas), reachable) << what;
}

TEST(NotePlacement, OnlyAnUnreachableNoteMovesTheShortestWayIntoTheNearestWorkArea)
{
    struct Case {
        const char* what;
        Rectangle note;
        std::vector<Rectangle> areas;
        Rectangle placed;
    };
    // A note that has to move ends up wholly inside, not just by its toolbar: x 5000 becomes 1280
    // - 320 = 960 and y 900 becomes 800 - 260 = 540. On the second monitor the largest x is 1280 +
    // 1920 - 320 = 2880. The minimum of 240 by 180 wins even over a smaller work area.
    const Case cases[] = {
        {"reachable stays", {1100, 700, 320, 260}, one_screen, {1100, 700, 320, 260}},
        {"right of the screen", {5000, 140, 320, 260}, one_screen, {960, 140, 320, 260}},
        {"above and left", {-900, -400, 320, 260}, one_screen, {0, 0, 320, 260}},
        {"below the bottom", {100, 900, 320, 260}, one_screen, {100, 540, 320, 260}},
        {"under the panel goes below it", {100, 10, 320, 260}, two_screens, {100, 30, 320, 260}},
        {"below the laptop goes to the laptop", {300, 900, 320, 260}, two_screens, {300, 540, 320, 260}},
        {"beyond the second monitor goes to it", {3500, 500, 320, 260}, two_screens, {2880, 500, 320, 260}},
        {"a lost second monitor's note comes to the first", {2000, 300, 320, 260}, one_screen, {960, 300, 320, 260}},
        {"larger than its work area shrinks to fit it", {-3000, 2000, 1500, 900}, two_screens, {0, 30, 1280, 770}},
        {"kept whole when the nearest work area holds it", {5000, 0, 1500, 900}, two_screens, {1700, 0, 1500, 900}},
        {"larger than every work area shrinks to the largest", {3000, 0, 4000, 3000}, one_screen, {0, 0, 1280, 800}},
        {"never below the minimum", {5000, 0, 300, 300}, {{0, 0, 200, 100}}, {0, 0, 240, 180}},
        {"no monitors: left alone", {5000, 5000, 320, 260}, {}, {5000, 5000, 320, 260}},
    };
    for (const auto& [what, note, areas, placed] : cases) {
        const auto got = keep_in_reach(note, areas);
        EXPECT_EQ((std::array{got.x, got.y, got.width, got.height}),
                  (std::array{placed.x, placed.y, placed.width, placed.height}))
            << what;
        // Without work areas nothing is reachable, so only the other results must pass the reach
        // check.
        EXPECT_TRUE(areas.empty() || is_reachable(got, areas)) << what;
    }
}

TEST(NotePlacement, AReachableNoteLargerThanTheLargestWorkAreaShrinksInPlace)
{
    // The toolbar starts inside the screen, so x and y stay at 100 and only the size is cut to
    // 1280 by 800, even though the right edge then lies at 1380.
    const auto got = keep_in_reach({100, 100, 3000, 2000}, one_screen);
    EXPECT_EQ((std::array{got.x, got.y, got.width, got.height}), (std::array{100, 100, 1280, 800}));
}

TEST(NotePlacement, StoredGeometryIsBoundedBeforeItBecomesWholePixels)
{
    constexpr double huge = std::numeric_limits<double>::max();
    struct Case {
        const char* what;
        double x, y, width, height;
        Rectangle bounded;
    };
    // Positions are held between -(1 << 24) and 1 << 24, sizes between the minimum and 1 << 24.
    // The bounds have to come before the conversion, since turning a double beyond the range of
    // int into an int is undefined.
    const Case cases[] = {
        {"ordinary values round", 160.4, 139.5, 320.6, 260, {160, 140, 321, 260}},
        {"sizes below the minimum", 0, 0, 10, -50, {0, 0, 240, 180}},
        {"the largest doubles", huge, -huge, huge, huge, {1 << 24, -(1 << 24), 1 << 24, 1 << 24}},
        {"beyond an int", 1e12, -3e9, 5e9, 1e10, {1 << 24, -(1 << 24), 1 << 24, 1 << 24}},
    };
    for (const auto& [what, x, y, width, height, bounded] : cases) {
        const auto got = bounded_rectangle(x, y, width, height);
        EXPECT_EQ((std::array{got.x, got.y, got.width, got.height}),
                  (std::array{bounded.x, bounded.y, bounded.width, bounded.height}))
            << what;
    }
    // Bounded, then brought into reach, in the window system's range.
    const auto placed = keep_in_reach(bounded_rectangle(huge, huge, huge, huge), one_screen);
    // The far edge is at most (1 << 24) + (1 << 24) = 1 << 25, which still fits a 32-bit int.
    EXPECT_EQ((std::array{placed.x, placed.y, placed.width, placed.height}), (std::array{0, 0, 1280, 800}));
}

}
}
