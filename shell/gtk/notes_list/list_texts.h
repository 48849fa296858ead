#pragma once

// What a row of the notes list says and what its buttons do, free of GTK so that it is tested
// without a display.

#include "core/note_list.h"
#include "shell/shell.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellora::shell::gtk {

// A moment as the local calendar and clock tell it.
struct LocalTime {
    int year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to 31
    int hour = 0;
    int minute = 0;
};
[[nodiscard]] LocalTime local_time(std::int64_t ms_since_epoch);

// When a note last changed, short: "今天 14:05", "昨天 09:12", "12月3日", or "2025年12月3日" in
// another year.
[[nodiscard]] std::string change_time_text(const LocalTime& changed, const LocalTime& now);

[[nodiscard]] std::string_view state_text(NoteState state);

// What a row names a note by: its first line, or "空白便签" when that holds nothing to read.
[[nodiscard]] bool is_blank(std::string_view text);

// The start of a line that a row can show, cut between characters: a row shows one line of it.
[[nodiscard]] std::string_view shown_line(std::string_view line);

// Pango markup of the text with the spans (byte ranges, in order, not overlapping) in bold.
[[nodiscard]] std::string marked_markup(std::string_view text, std::span<const TextSpan> spans);

// The swatch of a note's colour as 0xRRGGBB, the page's paper; an unknown colour gives the first.
[[nodiscard]] std::uint32_t swatch_rgb(std::string_view color);

enum class ListButton { show, hide, complete, restore, remove, remove_forever };

struct ChosenNote {
    std::string id;
    NoteState state;
};

// Whether the button acts on the chosen notes: showing takes one note that is not deleted; hiding
// open notes; completing open or hidden ones; restoring completed or deleted ones; deleting any that
// are not deleted yet; deleting for good only deleted ones.
[[nodiscard]] bool applies(ListButton button, std::span<const ChosenNote> chosen);

struct ListCall {
    NoteListAction action;
    std::vector<std::string> ids;

    bool operator==(const ListCall&) const = default;
};
// What the program is asked when the button is pressed with the chosen notes, which it applies to.
[[nodiscard]] std::vector<ListCall> calls_for(ListButton button, std::span<const ChosenNote> chosen);
// Activating a row (Enter, a double click): a deleted note comes back, any other is shown.
[[nodiscard]] ListCall activation_call(const ChosenNote& note);

// What the list and its dialogs say when the program could not do what was asked.
[[nodiscard]] std::string failure_text(std::string_view reason);

}
