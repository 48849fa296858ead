#include "shell/gtk/note/resize_edge.h"

namespace pellora::shell::gtk {

namespace {

// -1 near the start, 1 near the end, 0 between; 'reach' is how near counts.
int side(int position, int length, int reach)
{
    if (position < reach)
        return -1;
    if (position >= length - reach)
        return 1;
    return 0;
}

}

std::optional<ResizeEdge> resize_edge_at(int x, int y, int width, int height)
{
    const int column = side(x, width, resize_edge_depth);
    const int row = side(y, height, resize_edge_depth);
    if (column == 0 && row == 0)
        return std::nullopt;
    // On an edge, near enough to a corner is the corner.
    const int corner_column = column != 0 ? column : side(x, width, resize_corner_length);
    const int corner_row = row != 0 ? row : side(y, height, resize_corner_length);
    // The middle of the table is never reached: a point there is inside the edges.
    static constexpr ResizeEdge edges[3][3] = {
        {ResizeEdge::north_west, ResizeEdge::north, ResizeEdge::north_east},
        {ResizeEdge::west, ResizeEdge::west, ResizeEdge::east},
        {ResizeEdge::south_west, ResizeEdge::south, ResizeEdge::south_east},
    };
    return edges[corner_row + 1][corner_column + 1];
}

}
