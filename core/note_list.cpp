/*
 * Sorts notes into states, searches their text and picks the lines that name a note or show its
 * match. SearchQuery folds the typed words once, and NoteCatalog keeps a folded copy of each
 * note's content beside the note, so select only looks for the words in those copies. find_in
 * folds its text itself, since its spans must point into the unfolded bytes. Indexes from select
 * hold until the next replace.
 */
#include "core/note_list.h"

#include "core/text_fold.h"

#include <algorithm>
#include <unordered_map>

namespace pellora {

// The order of the tests ranks the flags: a completed note that was deleted counts as deleted, and
// a hidden one that is completed counts as completed.
NoteState note_state(const Note& note)
{
    if (note.deleted_at)
        return NoteState::deleted;
    if (note.completed)
        return NoteState::completed;
    return note.hidden ? NoteState::hidden : NoteState::open;
}

namespace {

bool in_filter(const Note& note, NoteFilter filter)
{
    switch (filter) {
    case NoteFilter::all: return true;
    case NoteFilter::open: return note_state(note) == NoteState::open;
    case NoteFilter::hidden: return note_state(note) == NoteState::hidden;
    case NoteFilter::completed: return note_state(note) == NoteState::completed;
    case NoteFilter::deleted: return note_state(note) == NoteState::deleted;
    }
    return false;
}

}

// Cuts the folded text at white space and drops empty pieces, so no stored word is empty. For " ab
// c", the spaces at 0 and 4 end nothing, the one at 3 ends "ab", and the call after the loop ends
// "c".
SearchQuery::SearchQuery(std::string_view typed)
{
    const std::string folded = fold_case(typed);
    std::size_t word_begin = 0;
    const auto end_word = [&](std::size_t word_end) {
        if (word_end > word_begin)
            m_folded_words.push_back(folded.substr(word_begin, word_end - word_begin));
    };
    for (std::size_t at = 0; at < folded.size();) {
        const auto step = decode_utf8_at(folded, at);
        if (is_white_space(step.code_point)) {
            end_word(at);
            word_begin = at + step.size;
        }
        at += step.size;
    }
    end_word(folded.size());
}

bool SearchQuery::matches_folded(std::string_view folded_text) const
{
    return std::ranges::all_of(m_folded_words,
                               [&](const std::string& word) { return folded_text.find(word) != std::string_view::npos; });
}

std::vector<TextSpan> SearchQuery::find_in(std::string_view text) const
{
    if (empty())
        return {};
    const FoldedText folded(text);
    std::vector<TextSpan> found;
    for (const auto& word : m_folded_words) {
        // Going on behind the last hit ends the loop because no word is empty: "aa" in "aaaa" is
        // found at 0 and 2. Folding can change byte lengths, so both ends are mapped back to the
        // source.
        for (auto at = folded.text().find(word); at != std::string::npos; at = folded.text().find(word, at + word.size()))
            found.push_back({folded.source_begin(at), folded.source_end(at + word.size())});
    }
    // The earliest first and, where two begin together, the longer; then no overlaps.
    std::ranges::sort(found, [](TextSpan a, TextSpan b) { return a.begin != b.begin ? a.begin < b.begin : a.end > b.end; });
    std::vector<TextSpan> marked;
    for (const TextSpan span : found) {
        // From [0,3), [0,2), [2,5), [3,4) this keeps [0,3) and [3,4): a span may begin where the
        // last one ends, not before.
        if (marked.empty() || span.begin >= marked.back().end)
            marked.push_back(span);
    }
    return marked;
}

void NoteCatalog::replace(std::vector<Note> notes)
{
    // Folding is what costs: a note whose text is unchanged keeps its folded form.
    std::unordered_map<std::string_view, std::size_t> previous;
    // The keys are views of the ids in m_notes, which therefore must not change before the loop
    // below is done.
    previous.reserve(m_notes.size());
    for (std::size_t i = 0; i < m_notes.size(); ++i)
        previous.try_emplace(m_notes[i].id, i);
    std::vector<std::string> folded;
    folded.reserve(notes.size());
    for (const Note& note : notes) {
        const auto found = previous.find(note.id);
        if (found != previous.end() && m_notes[found->second].updated_at == note.updated_at &&
            m_notes[found->second].content == note.content)
            folded.push_back(std::move(m_folded[found->second]));
        else
            folded.push_back(fold_case(note.content));
    }
    // Both vectors change together, as m_folded[i] belongs to m_notes[i].
    m_notes = std::move(notes);
    m_folded = std::move(folded);
}

std::vector<std::size_t> NoteCatalog::select(NoteFilter filter, const SearchQuery& query) const
{
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < m_notes.size(); ++i) {
        if (in_filter(m_notes[i], filter) && query.matches_folded(m_folded[i]))
            chosen.push_back(i);
    }
    // Indexes were gathered in ascending order, so a stable sort leaves notes with equal times in
    // store order.
    std::ranges::stable_sort(chosen, [this](std::size_t a, std::size_t b) {
        const Note& left = m_notes[a];
        const Note& right = m_notes[b];
        if (left.updated_at != right.updated_at)
            return left.updated_at > right.updated_at;
        return left.created_at > right.created_at;
    });
    return chosen;
}

namespace {

bool is_blank(std::string_view line)
{
    for (std::size_t at = 0; at < line.size();) {
        const auto step = decode_utf8_at(line, at);
        if (!is_white_space(step.code_point))
            return false;
        at += step.size;
    }
    return true;
}

}

std::string_view first_line(const Note& note)
{
    // The first line that says something: a note that begins with a blank line is named by its text.
    std::string_view rest = note.content;
    while (!rest.empty()) {
        const auto end = rest.find_first_of("\r\n");
        const auto line = rest.substr(0, end);
        if (!is_blank(line) || end == std::string_view::npos)
            return is_blank(line) ? std::string_view() : line;
        // Of a "\r\n" only the first byte goes; the "\n" left over reads as an empty line and is
        // passed by.
        rest.remove_prefix(end + 1);
    }
    return {};
}

std::string_view match_line(const Note& note, const SearchQuery& query)
{
    const auto spans = query.find_in(note.content);
    const std::string_view content = note.content;
    // Lines above the first line are blank, so no match lies there.
    const auto named_by = first_line(note);
    // first_line returns a view into the content, so the pointers give its end: in "\nabc\ndef" it
    // is 1 + 3 = 4.
    const std::size_t first_end = named_by.empty() ? 0 : named_by.data() - content.data() + named_by.size();
    if (spans.empty() || std::ranges::any_of(spans, [&](TextSpan span) { return span.begin < first_end; }))
        return {};
    // The front span is the earliest. In "abc\ndef ghi" a match at 8 finds the break at 3, so the
    // line begins at 4.
    const std::size_t begin = content.find_last_of("\r\n", spans.front().begin) + 1;
    const std::size_t end = content.find_first_of("\r\n", begin);
    return content.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

}
