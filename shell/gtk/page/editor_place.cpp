/*
 * Turns an editor's scroll position and selection into text and back; from_text() reads the four
 * fields that text() writes, such as "120 4 9 backward".
 */
#include "shell/gtk/page/editor_place.h"

#include <sstream>

namespace pellora::shell::gtk {

// Leaves out what there is nothing to tell of: scrolled to 0 with no selection gives an empty
// string.
std::string EditorPlace::seen() const
{
    std::string seen;
    if (scroll_top != 0)
        seen += "scrolled " + std::to_string(scroll_top);
    if (selection_start != selection_end)
        seen += " selected " + std::to_string(selection_start) + "-" + std::to_string(selection_end);
    return seen;
}

std::string EditorPlace::text() const
{
    return std::to_string(scroll_top) + " " + std::to_string(selection_start) + " " + std::to_string(selection_end) +
           (backward ? " backward" : " forward");
}

std::optional<EditorPlace> EditorPlace::from_text(std::string_view text)
{
    EditorPlace place;
    std::istringstream fields{std::string(text)};
    std::string direction;
    std::string rest;
    // A missing or fifth field, a negative number or an end before the start refuses the whole
    // text: "0 9 4 forward" fails, while "0 4 4 forward", an empty selection, passes.
    if (!(fields >> place.scroll_top >> place.selection_start >> place.selection_end >> direction) ||
        (fields >> rest) || (direction != "forward" && direction != "backward") || place.scroll_top < 0 ||
        place.selection_start < 0 || place.selection_end < place.selection_start)
        return std::nullopt;
    place.backward = direction == "backward";
    return place;
}

}
