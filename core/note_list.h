#pragma once

// What the notes list shows: every note in one of four states, a filter, the newest change first,
// and a search over the whole text. Platform-free, so a keystroke's work is tested without a display.

#include "core/note.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellora {

enum class NoteState { open, hidden, completed, deleted };
[[nodiscard]] NoteState note_state(const Note& note);

enum class NoteFilter { all, open, hidden, completed, deleted };

// A byte range of a text: [begin, end).
struct TextSpan {
    std::size_t begin = 0;
    std::size_t end = 0;

    bool operator==(const TextSpan&) const = default;
};

// A search as typed: its words, compared without case in any script. A note matches when its text
// holds every word; an empty query matches every note.
class SearchQuery {
public:
    explicit SearchQuery(std::string_view typed = {});

    [[nodiscard]] bool empty() const { return m_folded_words.empty(); }
    // True when the folded text holds every word.
    [[nodiscard]] bool matches_folded(std::string_view folded_text) const;
    // Where the words occur in `text` (not folded), in order and not overlapping: what a row marks.
    [[nodiscard]] std::vector<TextSpan> find_in(std::string_view text) const;

private:
    std::vector<std::string> m_folded_words;
};

// The notes as the list knows them, each kept folded for search, so that a keystroke only scans.
class NoteCatalog {
public:
    // Takes the store's notes; a note whose id and updatedAt are unchanged keeps its folded text.
    void replace(std::vector<Note> notes);

    [[nodiscard]] std::span<const Note> notes() const { return m_notes; }
    // Indexes into notes() of those in the filter that match, newest change first (updatedAt, then
    // createdAt, both descending, then store order).
    [[nodiscard]] std::vector<std::size_t> select(NoteFilter filter, const SearchQuery& query) const;

private:
    std::vector<Note> m_notes;
    std::vector<std::string> m_folded;
};

// The first line that is not blank, without its line break: what a row names a note by, as its
// window is named (empty for a note with no text but white space).
[[nodiscard]] std::string_view first_line(const Note& note);

// For a match that lies beyond the first line, the line that holds the first of them, so the row can
// show why the note matched; empty when the first line shows a match or nothing matches.
[[nodiscard]] std::string_view match_line(const Note& note, const SearchQuery& query);

}
