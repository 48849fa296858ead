#pragma once

// The resting card as the page's style draws it, which its build writes to card_look.json: what a
// note window draws itself while its first page loads, when no picture of it is kept. Free of the
// toolkit; native_card.h draws it.

#include "core/result.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pellora::shell::gtk {

struct Rgba {
    double red = 0;  // 0 to 1, as cairo takes them
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool operator==(const Rgba&) const = default;
};

// A line inside the border along the top (y > 0) or the bottom (y < 0), as an inset shadow draws it.
struct InsetLine {
    double y = 0;
    Rgba color;
};

struct CardLook {
    std::string font_family;  // as the style sheet lists it
    double font_size = 0;
    double line_height = 0;  // a multiple of the font size
    double padding_top = 0;
    double padding_right = 0;
    double padding_left = 0;
    double toolbar_height = 0;  // the first row, empty while the card rests
    double status_height = 0;   // the last row, empty too
    double border_width = 0;
    double radius = 0;
    Rgba edge;
    Rgba pinned_edge;
    std::vector<InsetLine> insets;
    Rgba due_edge;
    std::vector<InsetLine> due_insets;
    double due_ring_width = 0;
    Rgba due_ring;
    Rgba placeholder;
    struct Paper {
        Rgba paper;
        Rgba ink;
    };
    std::map<std::string, Paper> papers;  // by the note's colour

    // An unknown colour draws as the first the page knows, as the page does.
    [[nodiscard]] const Paper& paper_for(const std::string& color) const;
};

[[nodiscard]] Result<CardLook> parse_card_look(const std::string& json);

// Where the editing area's text goes in a card of that size, in logical pixels.
struct TextPlace {
    double x = 0;
    double y = 0;           // the top of the first line
    double width = 0;       // lines wrap at this width
    double line_pitch = 0;  // from one line's top to the next
    double clip_top = 0;    // the editing area: text scrolls out of sight at its edges
    double clip_bottom = 0;
};
[[nodiscard]] TextPlace place_text(const CardLook& look, double width, double height);

// The baseline of a line whose top is `top`, its font's ascent and descent centred in the line's
// height as the page's line boxes do.
[[nodiscard]] double baseline(const TextPlace& place, double top, double ascent, double descent);

}
