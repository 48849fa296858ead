/*
 * Checks which resize edge, if any, a point on a card belongs to, by probing both sides of each
 * kind of boundary.
 */
#include "shell/gtk/note/resize_edge.h"

#include <gtest/gtest.h>

namespace pellora::shell::gtk {
namespace {

// Edges are 5 pixels deep: y 4 is north and y 5 is nothing. Corners reach 16 pixels along the
// edges, so x 304 of 320 is south east and 303 is south. Point 8, 8 lies beyond the border's depth
// and gives nothing.
TEST(ResizeEdge, EveryEdgeAndCornerAFewPixelsDeepAndNothingInside)
{
    using enum ResizeEdge;
    struct Case {
        int x, y;
        std::optional<ResizeEdge> edge;
    };
    // A 320 by 260 card.
    const Case cases[] = {
        {0, 0, north_west},     {4, 15, north_west},   {15, 4, north_west},   {16, 4, north},
        {160, 0, north},        {160, 4, north},     {160, 5, std::nullopt}, {319, 130, east},
        {315, 130, east},       {314, 130, std::nullopt}, {0, 130, west},   {4, 243, west},
        {4, 244, south_west},   {160, 259, south},     {160, 255, south},     {319, 259, south_east},
        {304, 257, south_east}, {303, 257, south},     {319, 0, north_east},  {317, 15, north_east},
        {317, 16, east},        {160, 130, std::nullopt},
        // The toolbar's first button starts 7 px in from the top-left corner.
        {7, 5, std::nullopt},   {8, 8, std::nullopt},
    };
    for (const auto& [x, y, edge] : cases)
        EXPECT_EQ(resize_edge_at(x, y, 320, 260), edge) << x << ", " << y;
}

}
}
