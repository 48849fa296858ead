#pragma once

// Where a note window may be: reachable by its toolbar on some monitor's work area, no larger than
// the largest work area, and in whole logical pixels that the window system can take. Pure logic.

#include "core/note.h"
#include "shell/shell.h"

#include <span>

namespace pellora {

// The toolbar strip at the top of the card, by which a note is dragged.
inline constexpr int toolbar_height = 38;
// How much of the toolbar strip must lie inside a work area for the note to be reachable.
inline constexpr int reachable_width = 48;

// Stored geometry in whole logical pixels, clamped first so that no value overflows an int.
[[nodiscard]] shell::Rectangle bounded_rectangle(double x, double y, double width, double height);

// True when at least reachable_width by toolbar_height of the note's toolbar strip lies inside one
// of the work areas.
[[nodiscard]] bool is_reachable(const shell::Rectangle& note, std::span<const shell::Rectangle> work_areas);

// The note as it should be: no larger than the largest work area (never below the minimum), and,
// when it cannot be reached, moved the shortest way into the nearest work area, shrunk to fit it.
// Without any work area the note stays as it is.
[[nodiscard]] shell::Rectangle keep_in_reach(const shell::Rectangle& note, std::span<const shell::Rectangle> work_areas);

}
