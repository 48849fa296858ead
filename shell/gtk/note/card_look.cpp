/*
 * Reads the look of a note card from JSON and works out from it where the card's text goes.
 * parse_card_look() checks the containers first, then fills the fields through number(), color()
 * and insets(), and gives up at the first value that is missing or of the wrong type, with a
 * message naming its key. place_text() turns the measures into a text area for one card size, and
 * baseline() sets a line of text within the line pitch found there.
 */
#include "shell/gtk/note/card_look.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace pellora::shell::gtk {

namespace {

using nlohmann::json;

Result<double> number(const json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number())
        return fail(std::string("the card's look lacks the number \"") + key + '"');
    return found->get<double>();
}

Result<Rgba> color(const json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array() || found->size() != 4
        || !std::all_of(found->begin(), found->end(), [](const json& part) { return part.is_number(); }))
        return fail(std::string("the card's look lacks the colour \"") + key + '"');
    // Red, green and blue arrive as 0 to 255 and are scaled to 0 to 1, while alpha is taken as it
    // is: [255, 51, 0, 0.5] becomes 1, 0.2, 0, 0.5. Values outside those ranges are not clamped.
    const auto& rgba = *found;
    return Rgba{rgba[0].get<double>() / 255, rgba[1].get<double>() / 255, rgba[2].get<double>() / 255,
                rgba[3].get<double>()};
}

Result<std::vector<InsetLine>> insets(const json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array())
        return fail(std::string("the card's look lacks the lines \"") + key + '"');
    std::vector<InsetLine> lines;
    for (const auto& line : *found) {
        if (!line.is_object())
            return fail(std::string("the card's look has a line in \"") + key + "\" that is not one");
        auto y = number(line, "y");
        auto rgba = color(line, "color");
        if (!y)
            return fail(y.error());
        if (!rgba)
            return fail(rgba.error());
        lines.push_back({*y, *rgba});
    }
    return lines;
}

}

// An unknown colour name gets the first entry of papers, so papers must not be empty;
// parse_card_look() refuses a look without one. The reference points into this CardLook and is
// good only as long as that entry is.
const CardLook::Paper& CardLook::paper_for(const std::string& color) const
{
    const auto found = papers.find(color);
    return found != papers.end() ? found->second : papers.begin()->second;
}

Result<CardLook> parse_card_look(const std::string& text)
{
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // either, so the check below covers both cases.
    const auto root = json::parse(text, nullptr, false);
    if (!root.is_object())
        return fail("the card's look is not a JSON object");
    CardLook look;
    const auto family = root.find("fontFamily");
    if (family == root.end() || !family->is_string())
        return fail("the card's look lacks the string \"fontFamily\"");
    look.font_family = family->get<std::string>();

    const auto padding = root.find("padding");
    const auto due = root.find("due");
    const auto papers = root.find("paper");
    if (padding == root.end() || !padding->is_object())
        return fail("the card's look lacks the object \"padding\"");
    if (due == root.end() || !due->is_object())
        return fail("the card's look lacks the object \"due\"");
    if (papers == root.end() || !papers->is_object() || papers->empty())
        return fail("the card's look lacks the object \"paper\"");

    // Each row names the field to fill, the object to read and the key. The rows dereference
    // padding, and those further down due, so the checks above have to come first.
    for (auto [field, object, key] : {
             std::tuple{&look.font_size, &root, "fontSize"},
             std::tuple{&look.line_height, &root, "lineHeight"},
             std::tuple{&look.toolbar_height, &root, "toolbarHeight"},
             std::tuple{&look.status_height, &root, "statusHeight"},
             std::tuple{&look.border_width, &root, "borderWidth"},
             std::tuple{&look.radius, &root, "radius"},
             std::tuple{&look.padding_top, &*padding, "top"},
             std::tuple{&look.padding_right, &*padding, "right"},
             std::tuple{&look.padding_left, &*padding, "left"},
         }) {
        auto read = number(*object, key);
        if (!read)
            return fail(read.error());
        *field = *read;
    }
    for (auto [field, object, key] : {
             std::tuple{&look.edge, &root, "edge"},
             std::tuple{&look.pinned_edge, &root, "pinnedEdge"},
             std::tuple{&look.placeholder, &root, "placeholder"},
             std::tuple{&look.due_edge, &*due, "edge"},
         }) {
        auto read = color(*object, key);
        if (!read)
            return fail(read.error());
        *field = *read;
    }
    for (auto [field, object, key] : {std::tuple{&look.insets, &root, "insets"}, std::tuple{&look.due_insets, &*due, "insets"}}) {
        auto read = insets(*object, key);
        if (!read)
            return fail(read.error());
        *field = std::move(*read);
    }
    // The ring is optional: if it is absent, null or otherwise not an object, the ring fields keep
    // their initial values. Once it is an object, both width and colour are required.
    if (const auto ring = due->find("ring"); ring != due->end() && ring->is_object()) {
        auto width = number(*ring, "width");
        auto rgba = color(*ring, "color");
        if (!width)
            return fail(width.error());
        if (!rgba)
            return fail(rgba.error());
        look.due_ring_width = *width;
        look.due_ring = *rgba;
    }
    for (const auto& [name, paper] : papers->items()) {
        // A paper that is not an object fails here as well, since find() on such a value returns
        // end() and the colour counts as lacking.
        auto background = color(paper, "paper");
        auto ink = color(paper, "ink");
        if (!background)
            return fail(background.error() + " for " + name);
        if (!ink)
            return fail(ink.error() + " for " + name);
        look.papers[name] = {*background, *ink};
    }
    return look;
}

// With border 1, toolbar 30, status row 20 and padding 8 top, 10 left and 12 right, a 200 by 150
// card gives x 11, y 39, width 176 and a clip from 31 to 129.
TextPlace place_text(const CardLook& look, double width, double height)
{
    // The card's border, the toolbar's empty row, then the editing area in its padding; the status
    // row below it is empty too while the card rests.
    const double edge = look.border_width;
    TextPlace place;
    place.x = edge + look.padding_left;
    place.clip_top = edge + look.toolbar_height;
    place.y = place.clip_top + look.padding_top;
    place.width = std::max(0.0, width - 2 * edge - look.padding_left - look.padding_right);
    place.line_pitch = look.font_size * look.line_height;
    // On a card too low for its toolbar and status row the bottom would land above the top; the
    // clip then has zero height instead of a negative one.
    place.clip_bottom = std::max(place.clip_top, height - edge - look.status_height);
    return place;
}

// Centres the font's height in the line pitch: with pitch 21, ascent 13 and descent 4, the spare 4
// is split and the baseline lies 15 below top. A font taller than the pitch sticks out equally
// above and below.
double baseline(const TextPlace& place, double top, double ascent, double descent)
{
    return top + (place.line_pitch - (ascent + descent)) / 2 + ascent;
}

}
