/*
 * Ties JSON member names to the record fields they stand for, as constant tables of member
 * pointers. A field's type must be one of the MemberPointer alternatives, or its table does not
 * compile. is_required derives from that same type whether a member may be absent, so the tables
 * carry no flag for it.
 */
#pragma once

// The members of each record, in declaration order. The reader and the writer both go by these
// tables; a member's C++ type decides its reading rule (double: geometry, int64: time).

#include "core/note.h"

#include <array>
#include <string_view>
#include <type_traits>
#include <variant>

namespace pellora::record_members {

template <class Record>
using MemberPointer = std::variant<std::string Record::*, std::optional<std::string> Record::*, bool Record::*,
                                   std::optional<bool> Record::*, double Record::*, std::int64_t Record::*,
                                   std::optional<std::int64_t> Record::*>;

// One table row; the name is the exact spelling used in the JSON text.
template <class Record>
struct Member {
    std::string_view name;
    MemberPointer<Record> pointer;
};

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <class Record>
constexpr bool is_required(const Member<Record>& member)
{
    // The visit serves only to learn the field's type; no record is read. Without remove_cvref_t
    // the type would be a reference, is_optional would be false for it, and optional fields would
    // count as required.
    return std::visit(
        [](auto pointer) {
            using Value = std::remove_cvref_t<decltype(std::declval<Record&>().*pointer)>;
            return !is_optional<Value>;
        },
        member.pointer);
}

// The id has to stay first, since find_written_note looks for it right after the opening brace.
// The count must match the rows: a larger one would add rows with an empty name and a null
// pointer.
inline constexpr std::array<Member<Note>, 16> note_members{{
    {"id", &Note::id},
    {"content", &Note::content},
    {"color", &Note::color},
    {"x", &Note::x},
    {"y", &Note::y},
    {"width", &Note::width},
    {"height", &Note::height},
    {"pinned", &Note::pinned},
    {"hidden", &Note::hidden},
    {"completed", &Note::completed},
    {"reminderAt", &Note::reminder_at},
    {"reminderFiredAt", &Note::reminder_fired_at},
    {"createdAt", &Note::created_at},
    {"updatedAt", &Note::updated_at},
    {"deletedAt", &Note::deleted_at},
    {"hiddenBeforeDelete", &Note::hidden_before_delete},
}};

inline constexpr std::array<Member<Tombstone>, 2> tombstone_members{{
    {"id", &Tombstone::id},
    {"deletedAt", &Tombstone::deleted_at},
}};

inline constexpr std::array<Member<NoteUpdate>, 9> note_update_members{{
    {"id", &NoteUpdate::id},
    {"content", &NoteUpdate::content},
    {"color", &NoteUpdate::color},
    {"pinned", &NoteUpdate::pinned},
    {"hidden", &NoteUpdate::hidden},
    {"completed", &NoteUpdate::completed},
    {"reminderAt", &NoteUpdate::reminder_at},
    {"clearReminder", &NoteUpdate::clear_reminder},
    {"baseContent", &NoteUpdate::base_content},
}};

inline constexpr std::array<Member<WindowMetrics>, 5> window_metrics_members{{
    {"id", &WindowMetrics::id},
    {"x", &WindowMetrics::x},
    {"y", &WindowMetrics::y},
    {"width", &WindowMetrics::width},
    {"height", &WindowMetrics::height},
}};

}
