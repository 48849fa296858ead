#pragma once

// What a resting note says to a screen reader, in the live page's own words: the page's build
// writes its accessible names to accessible_names.json, and the card's key says what it shows.
// Free of the toolkit; resting_accessible.h gives it to the accessibility bus.

#include "core/result.h"
#include "shell/picture_key.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pellora::shell::gtk {

struct AccessibleNames {
    std::string move;
    std::string colors;
    std::vector<std::pair<std::string, std::string>> color;  // colour, its button's name, in order
    std::string new_note;
    std::string pin;
    std::string unpin;
    std::string set_reminder;
    std::string change_reminder;
    std::string hide;
    std::string complete;
    std::string editor;
    std::string saved;
    std::string reminder_due;
    std::string reminder;
    std::string today;
    std::string tomorrow;
    std::string empty_note;
};

[[nodiscard]] Result<AccessibleNames> parse_accessible_names(const std::string& json);

struct RestingButton {
    std::string name;
    bool toggle = false;  // says whether it is pressed
    bool pressed = false;
};

struct RestingSummary {
    std::string window_name;  // the note's first line
    std::string text;         // all of it, as the editor holds it
    std::string status;       // the status line
    std::string move;
    std::string colors;
    std::vector<RestingButton> color_buttons;
    std::vector<RestingButton> actions;  // new, pin, reminder, hide, complete
    std::string editor;
};

// `now_ms` and the local time zone place a reminder "today", "tomorrow" or on its date.
[[nodiscard]] RestingSummary summarize_resting(const PictureKey& key, const AccessibleNames& names,
                                               std::int64_t now_ms);

// The note's first line that holds more than spaces, trimmed and cut to a window name's length;
// the empty note's name when there is none.
[[nodiscard]] std::string note_window_name(const std::string& content, const AccessibleNames& names);

}
