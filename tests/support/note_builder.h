#pragma once

// The note every test starts from, with what a test cares about set over it: one shape of a test
// note, so that a member added to Note has one place to get its test value.

#include "core/note.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pellora::testing {

inline constexpr std::int64_t written_time = 1'700'000'000'000;

// What a test sets; whatever it leaves out keeps the value of make_note's note. Each member has its
// initializer, so that a designated initializer may leave any out.
struct NoteOverrides {
    std::optional<std::string> content{};
    std::optional<std::string> color{};
    std::optional<double> x{};
    std::optional<double> y{};
    std::optional<double> width{};
    std::optional<double> height{};
    std::optional<bool> hidden{};
    std::optional<std::int64_t> created_at{};
    std::optional<std::int64_t> updated_at{};
};

// An open, unpinned note with its own place, written long before the test clocks' now.
inline Note make_note(std::string id, NoteOverrides overrides = {})
{
    Note note;
    note.content = overrides.content.value_or("text of " + id);
    note.id = std::move(id);
    note.color = overrides.color.value_or("mint");
    note.x = overrides.x.value_or(400);
    note.y = overrides.y.value_or(300);
    note.width = overrides.width.value_or(300);
    note.height = overrides.height.value_or(220);
    note.hidden = overrides.hidden.value_or(false);
    note.created_at = overrides.created_at.value_or(written_time);
    note.updated_at = overrides.updated_at.value_or(written_time);
    return note;
}

}
