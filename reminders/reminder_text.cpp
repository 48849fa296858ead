#include "reminders/reminder_text.h"

#include <cstdint>

namespace pellora {

namespace {

constexpr std::size_t excerpt_limit = 120;

// Bytes of the UTF-8 sequence that starts with this byte; a stray byte counts as one character.
std::size_t sequence_length(unsigned char lead)
{
    if (lead >= 0xF0 && lead <= 0xF7)
        return 4;
    if (lead >= 0xE0)
        return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// The code point at the start of text and the bytes it takes.
std::pair<std::uint32_t, std::size_t> next_code_point(std::string_view text)
{
    auto lead = static_cast<unsigned char>(text.front());
    std::size_t length = std::min(sequence_length(lead), text.size());
    if (length == 1)
        return {lead, 1};
    std::uint32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        value = (value << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return {value, length};
}

// The Unicode White_Space property.
bool is_white_space(std::uint32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// A line ending in CR LF loses its carriage return here too, because CR is white space.
std::string_view trim(std::string_view line)
{
    std::size_t first = line.size();
    std::size_t end = 0;
    for (std::size_t at = 0; at < line.size();) {
        auto [code_point, length] = next_code_point(line.substr(at));
        if (!is_white_space(code_point)) {
            first = std::min(first, at);
            end = at + length;
        }
        at += length;
    }
    return first < end ? line.substr(first, end - first) : std::string_view{};
}

std::string shorten(std::string_view text)
{
    std::size_t at = 0;
    for (std::size_t characters = 0; at < text.size(); ++characters) {
        if (characters == excerpt_limit)
            return std::string(text.substr(0, at)) + "...";
        at += next_code_point(text.substr(at)).second;
    }
    return std::string(text);
}

}

std::string reminder_excerpt(std::string_view content)
{
    for (std::size_t start = 0; start <= content.size();) {
        std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos)
            end = content.size();
        if (std::string_view line = trim(content.substr(start, end - start)); !line.empty())
            return shorten(line);
        start = end + 1;
    }
    return "Untitled note";
}

}
