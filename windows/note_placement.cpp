/*
 * Works out where a note window may stand, using numbers alone and no window calls. Stored
 * geometry first passes through bounded_rectangle, whose limits keep the later sums inside an int.
 * keep_in_reach then limits the size and moves the note only if is_reachable finds too little of
 * its toolbar strip on every work area.
 */
#include "windows/note_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pellora {

namespace {

// Far beyond any screen, and small enough that sums of two stay inside an int.
constexpr double coordinate_limit = 1 << 24;

int whole(double value, double low, double high)
{
    // Clamped before rounding, so a huge stored number never reaches the cast. Halves round away
    // from zero: 10.5 gives 11.
    return static_cast<int>(std::lround(std::clamp(value, low, high)));
}

shell::Rectangle toolbar_strip(const shell::Rectangle& note)
{
    return {note.x, note.y, note.width, std::min(note.height, toolbar_height)};
}

// The width and height that two rectangles share, negative where they do not meet.
std::pair<int, int> overlap(const shell::Rectangle& a, const shell::Rectangle& b)
{
    return {std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x),
            std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y)};
}

std::int64_t squared_distance(const shell::Rectangle& a, const shell::Rectangle& b)
{
    auto [width, height] = overlap(a, b);
    // A negative overlap is the gap. A strip at x 2000 beside an area ending at 1920 overlaps by
    // -80, so dx is 80; where they meet, it is 0.
    const std::int64_t dx = std::max(0, -width);
    const std::int64_t dy = std::max(0, -height);
    return dx * dx + dy * dy;
}

int shrunk(int size, int limit, int minimum)
{
    // The minimum is applied last, so it wins over a smaller limit.
    return std::max(std::min(size, limit), minimum);
}

// Shrinks to the span, never below the minimum, then moves the shortest way into [start, start + span).
void fit(int& position, int& size, int start, int span, int minimum)
{
    size = shrunk(size, span, minimum);
    // The size must be settled first. In a span of 1920 from 0, a note 300 wide at 2000 moves to
    // 1620. If it is wider than the span, start wins and the left or top edge stays visible.
    position = std::max(std::min(position, start + span - size), start);
}

}

shell::Rectangle bounded_rectangle(double x, double y, double width, double height)
{
    return {whole(x, -coordinate_limit, coordinate_limit), whole(y, -coordinate_limit, coordinate_limit),
            whole(width, note_min_width, coordinate_limit), whole(height, note_min_height, coordinate_limit)};
}

bool is_reachable(const shell::Rectangle& note, std::span<const shell::Rectangle> work_areas)
{
    const auto strip = toolbar_strip(note);
    return std::ranges::any_of(work_areas, [&](const shell::Rectangle& area) {
        auto [width, height] = overlap(strip, area);
        // One area must hold enough by itself; parts on two monitors are not added up.
        return width >= reachable_width && height >= strip.height;
    });
}

shell::Rectangle keep_in_reach(const shell::Rectangle& note, std::span<const shell::Rectangle> work_areas)
{
    if (work_areas.empty())
        return note;
    auto placed = note;
    // The widest and the tallest area may be different monitors.
    const int widest = std::ranges::max(work_areas, {}, &shell::Rectangle::width).width;
    const int tallest = std::ranges::max(work_areas, {}, &shell::Rectangle::height).height;
    placed.width = shrunk(placed.width, widest, note_min_width);
    placed.height = shrunk(placed.height, tallest, note_min_height);
    if (is_reachable(placed, work_areas))
        return placed;

    const auto strip = toolbar_strip(placed);
    const auto& nearest = *std::ranges::min_element(
        work_areas, {}, [&](const shell::Rectangle& area) { return squared_distance(strip, area); });
    // The nearest area may be smaller than the largest, so the size is limited again here.
    fit(placed.x, placed.width, nearest.x, nearest.width, note_min_width);
    fit(placed.y, placed.height, nearest.y, nearest.height, note_min_height);
    return placed;
}

}
