/*
 * Writes notes and tombstones as JSON, as one compact object or as a whole indented file, and
 * finds a single note again in such a file's text. append_record walks a member table and picks
 * the append_value overload by each field's C++ type, while a Layout supplies the white space, so
 * both forms share member order and value spelling. find_written_note searches by the exact
 * spacing of the file form, which ties it to the layout and to append_file_array.
 */
#include "core/note.h"

#include "core/record_members.h"

#include <array>
#include <charconv>
#include <cmath>
#include <span>

namespace pellora {

namespace {

using record_members::note_members;
using record_members::tombstone_members;

// Copies runs of plain bytes in one go; plain_from is where the run not yet copied begins. For a,
// line break, b, the break at 1 flushes "a", adds its escape and sets plain_from to 2, and the
// last append adds "b".
void append_string(std::string& out, std::string_view text)
{
    static constexpr char hex_digits[] = "0123456789abcdef";
    out += '"';
    std::size_t plain_from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up compare as large and are copied as they are,
        // not taken for control characters.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\')
            continue;
        out.append(text.substr(plain_from, i - plain_from));
        plain_from = i + 1;
        switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += hex_digits[byte >> 4];
            out += hex_digits[byte & 0xf];
        }
    }
    out.append(text.substr(plain_from));
    out += '"';
}

void append_integer(std::string& out, std::int64_t value)
{
    // The longest value, the lowest int64, takes 20 characters with its sign.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

// The shortest digits that read back to the same double. Screen-sized values are written in fixed
// notation with at least one fractional digit (320.0); only very large or tiny ones use an exponent.
void append_geometry(std::string& out, double value)
{
    // JSON has no spelling for infinity or NaN.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    const double magnitude = std::fabs(value);
    // Zero is named apart because it lies below the lower bound. The bounds also keep fixed
    // notation within the buffer, where 1e300 would need 301 digits.
    const bool fixed = magnitude == 0 || (magnitude >= 1e-5 && magnitude < 1e16);
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, fixed ? std::chars_format::fixed : std::chars_format::scientific)
            .ptr;
    const std::string_view digits(buffer, end);
    out += digits;
    if (fixed && digits.find('.') == std::string_view::npos)
        out += ".0";
}

void append_value(std::string& out, const std::string& value) { append_string(out, value); }
void append_value(std::string& out, bool value) { out += value ? "true" : "false"; }
void append_value(std::string& out, double value) { append_geometry(out, value); }
void append_value(std::string& out, std::int64_t value) { append_integer(out, value); }

// Has to stand after the plain overloads: lookup for standard and built-in types finds only those
// declared before the template.
template <class T>
void append_value(std::string& out, const std::optional<T>& value)
{
    if (value)
        append_value(out, *value);
    else
        out += "null";
}

// The whitespace that tells the compact form from the file form.
struct Layout {
    std::string_view before_member;
    std::string_view after_name;
    std::string_view before_close;
};

constexpr Layout compact_layout{"", ":", ""};
// Puts members at six spaces and the closing brace at four, below the brace that append_file_array
// writes at four.
constexpr Layout file_record_layout{"\n      ", ": ", "\n    "};

template <class Record, std::size_t count>
void append_record(std::string& out, const Record& record,
                   const std::array<record_members::Member<Record>, count>& members, const Layout& layout)
{
    out += '{';
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i != 0)
            out += ',';
        out += layout.before_member;
        out += '"';
        out += members[i].name;
        out += '"';
        out += layout.after_name;
        // The visit turns the table's stored pointer back into its typed form, which selects the
        // overload.
        std::visit([&](auto pointer) { append_value(out, record.*pointer); }, members[i].pointer);
    }
    out += layout.before_close;
    out += '}';
}

// One member of the document: `"name": [` and its records one per line, or `"name": []`.
template <class Record, std::size_t count>
void append_file_array(std::string& out, std::string_view name, std::span<const Record> records,
                       const std::array<record_members::Member<Record>, count>& members)
{
    out += "  \"";
    out += name;
    out += "\": [";
    if (records.empty()) {
        out += ']';
        return;
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        out += i == 0 ? "\n    " : ",\n    ";
        append_record(out, records[i], members, file_record_layout);
    }
    out += "\n  ]";
}

}

std::string encode_note_compact(const Note& note)
{
    std::string out;
    // An estimate that spares regrowth; a longer result still fits, as the string grows.
    out.reserve(256 + note.content.size());
    append_record(out, note, note_members, compact_layout);
    return out;
}

std::string encode_store_file(const StoreFile& file)
{
    return encode_store_file(file.notes, file.tombstones);
}

std::string encode_store_file(std::span<const Note> notes, std::span<const Tombstone> tombstones)
{
    std::size_t text_size = 0;
    for (const auto& note : notes)
        text_size += note.id.size() + note.content.size() + note.color.size();
    std::string out;
    out.reserve(text_size + notes.size() * 448 + tombstones.size() * 96 + 48);
    out += "{\n";
    append_file_array(out, "notes", notes, note_members);
    out += ",\n";
    append_file_array(out, "tombstones", tombstones, tombstone_members);
    out += "\n}";
    return out;
}

std::optional<Note> find_written_note(std::string_view file, std::string_view id)
{
    // Records are one per line and their strings hold no raw line break, so the id's member opens
    // its record, "\n    }" closes it, and the tombstones' member starts the other array.
    std::string opening = "{";
    opening += file_record_layout.before_member;
    opening += "\"id\"";
    opening += file_record_layout.after_name;
    // Escaped just as the writer does it, so an id holding a quote is found as well.
    append_string(opening, id);
    opening += ',';
    // Tombstones open with an id in the same spacing, so the search must end before them or it
    // could return a deleted note's tombstone. Without that member the whole text is searched.
    const auto notes_end = file.find("\n  \"tombstones\": [");
    const auto start = file.substr(0, notes_end).find(opening);
    if (start == std::string_view::npos)
        return std::nullopt;
    const std::string closing = std::string(file_record_layout.before_close) + "}";
    const auto end = file.find(closing, start);
    if (end == std::string_view::npos)
        return std::nullopt;
    // Wrapping the record as a small store file puts it through the same checks as a full load.
    // The length takes in the closing brace.
    auto decoded = decode_store_file("{\"notes\": [" + std::string(file.substr(start, end + closing.size() - start)) + "]}");
    if (!decoded || decoded->notes.size() != 1)
        return std::nullopt;
    return std::move(decoded->notes.front());
}

}
