#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pellora {

// The three-way merge of a text changed on two sides from a common base, by lines: where only one
// side changed a run of lines, its lines are taken; where both changed it alike, once. None when both
// changed the same run of lines differently, or runs that touch (an edit right below the other's).
//
// Lines are compared without their ending, so "\r\n" and "\n" end the same line and a text whose
// endings alone changed still merges. Each line of the result keeps the ending of the side that
// changed it, or of either side when both ended it alike. A line left without one (a text's last)
// that is followed by another gets "\n".
//
// The same whichever side is called ours: swapping them gives the same text.
[[nodiscard]] std::optional<std::string> merge_lines(std::string_view base, std::string_view ours,
                                                     std::string_view theirs);

}
