/*
 * Folds the case of UTF-8 text one character at a time through a sorted table, and tells which
 * code points are white space. Decoding, folding and encoding again meet in append_folded, which
 * fold_case and FoldedText both loop over, so the two give the same bytes for the same text.
 * FoldedText also records where each folded byte came from, so that a range in the folded text
 * leads back to whole characters of the written one.
 */
#include "core/text_fold.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace pellora {

namespace {

struct Folding {
    char32_t from;
    char32_t to;
};

constexpr Folding simple_foldings[] =
#include "case_folding_table.inc"
    ;

// fold searches by halves, so an entry out of order could be missed; the build stops instead.
static_assert(std::ranges::is_sorted(simple_foldings, {}, &Folding::from));

char32_t fold(char32_t code_point)
{
    if (code_point < 0x80)
        return code_point >= 'A' && code_point <= 'Z' ? code_point + ('a' - 'A') : code_point;
    // This finds the first entry not below the code point, which may be a later one or the end.
    const auto found = std::ranges::lower_bound(simple_foldings, code_point, {}, &Folding::from);
    return found != std::end(simple_foldings) && found->from == code_point ? found->to : code_point;
}

void append_utf8(std::string& out, char32_t code_point)
{
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xc0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3f));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xe0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code_point & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code_point & 0x3f));
    }
}

// Appends the folded form of the character at `at` and gives its size in the written text.
std::size_t append_folded(std::string& out, std::string_view text, std::size_t at)
{
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
        out += static_cast<char>(fold(byte));
        return 1;
    }
    const auto step = decode_utf8_at(text, at);
    const char32_t folded = fold(step.code_point);
    // An unchanged character is copied as its own bytes: a stray 0xff, decoded as 0xdcff, would
    // otherwise be written as three bytes.
    if (folded == step.code_point)
        out.append(text.substr(at, step.size));
    else
        append_utf8(out, folded);
    return step.size;
}

}

Utf8Step decode_utf8_at(std::string_view text, std::size_t at)
{
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80)
        return {byte, 1};
    // Stands for a byte that begins no valid sequence. Surrogates are refused below, so no
    // well-formed character decodes to the same value.
    const Utf8Step itself{char32_t{0xdc00} + byte, 1};
    std::size_t size = 0;
    char32_t code_point = 0;
    char32_t smallest = 0;
    if (byte >= 0xc2 && byte <= 0xdf) {
        size = 2;
        code_point = byte & 0x1f;
        smallest = 0x80;
    } else if (byte >= 0xe0 && byte <= 0xef) {
        size = 3;
        code_point = byte & 0x0f;
        smallest = 0x800;
    } else if (byte >= 0xf0 && byte <= 0xf4) {
        size = 4;
        code_point = byte & 0x07;
        smallest = 0x10000;
    } else {
        return itself;
    }
    if (text.size() - at < size)
        return itself;
    for (std::size_t i = 1; i < size; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xc0) != 0x80)
            return itself;
        // Each following byte adds six bits: e2 82 ac goes from 0x2 to 0x82 to 0x20ac.
        code_point = (code_point << 6) | (next & 0x3f);
    }
    // Refuses a longer form than needed, such as e0 80 80 for zero.
    if (code_point < smallest || code_point > 0x10ffff || (code_point >= 0xd800 && code_point <= 0xdfff))
        return itself;
    return {code_point, size};
}

std::string fold_case(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();)
        at += append_folded(out, text, at);
    return out;
}

FoldedText::FoldedText(std::string_view text)
{
    m_text.reserve(text.size());
    m_sources.reserve(text.size() + 1);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t size = append_folded(m_text, text, at);
        // Every byte just appended gets the same source offset, however many bytes folding wrote.
        m_sources.resize(m_text.size(), at);
        at += size;
    }
    // Gives source_end an offset to find after the last character.
    m_sources.push_back(text.size());
}

std::size_t FoldedText::source_end(std::size_t folded_end) const
{
    // The end of the last character the range touches: the start of the next one in the written text.
    const std::size_t last_source = m_sources[folded_end - 1];
    // For "€a" the sources are 0, 0, 0, 3, 4, so a folded end of 1 gives 3, the whole first
    // character. The end must be at least 1.
    return *std::upper_bound(m_sources.begin() + static_cast<std::ptrdiff_t>(folded_end), m_sources.end(), last_source);
}

bool is_white_space(char32_t code_point)
{
    // Both ends are included. These are code points, not bytes: a stray byte 0x85 decodes to
    // 0xdc85 and does not match.
    static constexpr std::array<std::pair<char32_t, char32_t>, 10> ranges{{
        {0x09, 0x0d}, {0x20, 0x20}, {0x85, 0x85}, {0xa0, 0xa0}, {0x1680, 0x1680},
        {0x2000, 0x200a}, {0x2028, 0x2029}, {0x202f, 0x202f}, {0x205f, 0x205f}, {0x3000, 0x3000},
    }};
    return std::ranges::any_of(ranges, [&](auto range) { return code_point >= range.first && code_point <= range.second; });
}

}
