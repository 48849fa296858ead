#pragma once

// Text compared without case in any script: Unicode simple case folding, one code point for one.
// Bytes that are not UTF-8 stay as they are.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pellora {

[[nodiscard]] std::string fold_case(std::string_view text);

// Folded text that knows where each of its bytes came from, so a match in it can be marked in the
// text as written.
class FoldedText {
public:
    explicit FoldedText(std::string_view text);

    [[nodiscard]] const std::string& text() const { return m_text; }
    // The bytes of the written text that [begin, end) of the folded text came from.
    [[nodiscard]] std::size_t source_begin(std::size_t folded_begin) const { return m_sources[folded_begin]; }
    [[nodiscard]] std::size_t source_end(std::size_t folded_end) const;

private:
    std::string m_text;
    // For each folded byte, the start of its character in the written text; one more for the end.
    std::vector<std::size_t> m_sources;
};

// Whether a code point is Unicode white space: what separates a search's words.
[[nodiscard]] bool is_white_space(char32_t code_point);

// One character of UTF-8; a byte that does not begin one is taken alone as U+DC80..U+DCFF, which no
// text holds as a character, so that it neither folds nor separates words.
struct Utf8Step {
    char32_t code_point;
    std::size_t size;
};
[[nodiscard]] Utf8Step decode_utf8_at(std::string_view text, std::size_t at);

}
