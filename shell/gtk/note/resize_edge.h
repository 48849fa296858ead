#pragma once

// Which edge or corner of a borderless note window a point is on, for resizing with the pointer.
// Pure logic: the strips in resize_grips.cpp ask it, and the toolkit only converts values.

#include <optional>

namespace pellora::shell::gtk {

enum class ResizeEdge { north_west, north, north_east, west, east, south_west, south, south_east };

// How deep the edges reach into the card: shallow enough that the toolbar's first button (7 px in)
// and text selection keep their clicks.
inline constexpr int resize_edge_depth = 5;
// How far along each edge from a corner the corner's diagonal resize reaches.
inline constexpr int resize_corner_length = 16;

// The edge under a point in window coordinates (logical pixels), none inside the edges.
[[nodiscard]] std::optional<ResizeEdge> resize_edge_at(int x, int y, int width, int height);

}
