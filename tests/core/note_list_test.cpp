/*
 * Checks how a typed query is cut into words and matched against notes, and how a catalogue
 * filters, orders and refreshes the notes it holds. Query and text are compared in case-folded
 * form, while the spans reported for a match count bytes of the text as written, so the folding
 * tests also pin the mapping between the two. The catalogue tests pass notes to replace and then
 * read select, which answers with positions in notes(). The last test covers the two lines a row
 * can show for a note: the first one that is not blank, and the one where a search matched.
 */
#include "core/note_list.h"

#include "core/text_fold.h"
#include "tests/support/note_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellora {
namespace {

// The change time comes before the creation time in the parameters, the reverse of the initialiser
// below: note("c", "", 5, 3) was created at 3 and changed at 5. Both default to 1, so notes tie on
// time unless a test says otherwise.
Note note(std::string id, std::string content, std::int64_t updated_at = 1, std::int64_t created_at = 1)
{
    return testing::make_note(std::move(id), {.content = std::move(content), .created_at = created_at, .updated_at = updated_at});
}

TEST(SearchQuery, MatchesWhenEveryWordIsInTheTextWithoutCaseInAnyScript)
{
    const struct {
        const char* typed;
        const char* text;
        bool matches;
    } cases[] = {
        {"milk", "Buy MILK today", true},
        {"MiLk", "buy milk", true},
        {"σοφία", "ΣΟΦΊΑ", true},
        {"ΣΟΦΟΣ", "σοφος", true},
        {"σοφοσ", "σοφος", true},  // final sigma folds to sigma
        {"ДОМ", "мой дом", true},
        {"ẞ", "straße", true},
        {"STRASSE", "straße", false},  // ß to ss is a full folding, not a simple one
        {"İstanbul", "İSTANBUL", true},
        {"istanbul", "İstanbul", false},  // the dotted capital I has no simple folding
        {"ａｂｃ", "ＡＢＣ", true},
        {"abc", "ＡＢＣ", false},  // full-width letters are other letters
        {"牛奶", "明天买牛奶和面包", true},
        {"奶牛", "明天买牛奶和面包", false},
        {"面包 牛奶", "明天买牛奶和面包", true},
        {"bread\u3000milk", "milk and bread", true},  // an ideographic space separates too
        {"  milk\t\nbread ", "bread, milk", true},
        {"milk eggs", "milk and bread", false},
        {"second", "first line\nthe second line", true},
        {"nothing", "first line", false},
        {"", "anything", true},
        {" \t\u3000 ", "anything", true},
    };
    for (const auto& c : cases) {
        const SearchQuery query(c.typed);
        // matches_folded expects text that is already folded. The query folds its own words, which
        // is why "MiLk" finds "buy milk".
        EXPECT_EQ(query.matches_folded(fold_case(c.text)), c.matches) << c.typed << " in " << c.text;
    }
    EXPECT_TRUE(SearchQuery("").empty());
    // A query made of separators alone counts as empty, and the no-break space U+00A0 is one of
    // them.
    EXPECT_TRUE(SearchQuery(" \u3000\u00a0").empty());
    EXPECT_FALSE(SearchQuery("a").empty());
}

TEST(SearchQuery, FindsTheWordsInTheTextAsWritten)
{
    const struct {
        const char* typed;
        std::string text;
        // Spans are half-open byte ranges in order of position, not of the words typed. In "η
        // σοφία" the first letter takes two bytes and the space one, so three two-byte letters lie
        // at 3 to 9. Spans that merely touch, such as 0 to 3 and 3 to 9, stay apart.
        std::vector<TextSpan> spans;
    } cases[] = {
        {"milk", "Milk and MILK", {{0, 4}, {9, 13}}},
        {"ΣΟΦ", "η σοφία", {{3, 9}}},
        {"牛奶 买", "买牛奶", {{0, 3}, {3, 9}}},
        {"ab abc", "xabcx", {{1, 4}}},  // overlapping matches mark once, the longer first
        {"ẞ", "aßa", {{1, 3}}},  // the folded letter differs from the written one in bytes
        {"k", "\xff" "k\xc3", {{1, 2}}},  // bytes that are no UTF-8 stay themselves
        {"\xff", "a\xff" "b", {{1, 2}}},
        {"", "milk", {}},
        {"tea", "milk", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SearchQuery(c.typed).find_in(c.text), c.spans) << c.typed << " in " << c.text;
}

TEST(TextFold, BrokenUtf8NeverLosesOrInventsBytes)
{
    const std::string broken[] = {"\xc3", "\xe4\xb8", "\xed\xa0\x80", "\xc0\xaf", "\xf5\x80\x80\x80", "A\x80Z"};
    for (const auto& text : broken) {
        const auto folded = fold_case(text);
        EXPECT_EQ(folded.size(), text.size());
        const FoldedText mapped(text);
        EXPECT_EQ(mapped.text(), folded);
        // The end of the folded text must map to the end of the source, or a match that reaches
        // the last byte would be marked with the wrong end.
        EXPECT_EQ(mapped.source_end(folded.size()), text.size());
    }
    // The stray byte in the middle does not stop the letters on either side from folding.
    EXPECT_EQ(fold_case("A\x80Z"), "a\x80z");
}

TEST(NoteState, DeletedBeforeCompletedBeforeHidden)
{
    // A note counts as deleted once it has a deletion time, so the flag here decides whether that
    // time is set at all.
    const auto with = [](bool hidden, bool completed, bool deleted) {
        Note made;
        made.hidden = hidden;
        made.completed = completed;
        if (deleted)
            made.deleted_at = 5;
        return note_state(made);
    };
    EXPECT_EQ(with(false, false, false), NoteState::open);
    EXPECT_EQ(with(true, false, false), NoteState::hidden);
    EXPECT_EQ(with(true, true, false), NoteState::completed);
    EXPECT_EQ(with(false, true, false), NoteState::completed);
    EXPECT_EQ(with(true, true, true), NoteState::deleted);
    EXPECT_EQ(with(true, false, true), NoteState::deleted);
}

std::vector<std::string> ids(const NoteCatalog& catalog, NoteFilter filter, const SearchQuery& query = SearchQuery())
{
    std::vector<std::string> chosen;
    for (const auto index : catalog.select(filter, query))
        chosen.push_back(catalog.notes()[index].id);
    return chosen;
}

TEST(NoteCatalog, FiltersByStateAndSearchesNewestChangeFirst)
{
    // All four notes carry the same times, so the order given here breaks the tie and each
    // expected list follows it.
    std::vector<Note> notes{note("open", "Milk"), note("hidden", "milk"), note("completed", "bread"),
                            note("deleted", "MILK")};
    notes[1].hidden = true;
    // The completed note is hidden as well, and so is the deleted one, yet neither is expected
    // under the hidden filter: each note belongs to one state, not to every flag it has set.
    notes[2].hidden = notes[2].completed = true;
    notes[3].hidden = true;
    notes[3].deleted_at = 9;
    NoteCatalog catalog;
    catalog.replace(notes);

    const struct {
        NoteFilter filter;
        std::vector<std::string> all;
        std::vector<std::string> milk;
    } cases[] = {
        {NoteFilter::all, {"open", "hidden", "completed", "deleted"}, {"open", "hidden", "deleted"}},
        {NoteFilter::open, {"open"}, {"open"}},
        {NoteFilter::hidden, {"hidden"}, {"hidden"}},
        {NoteFilter::completed, {"completed"}, {}},
        {NoteFilter::deleted, {"deleted"}, {"deleted"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(catalog, c.filter), c.all) << static_cast<int>(c.filter);
        EXPECT_EQ(ids(catalog, c.filter, SearchQuery("mILk")), c.milk) << static_cast<int>(c.filter);
    }
}

TEST(NoteCatalog, OrdersByUpdatedThenCreatedThenStoreOrder)
{
    NoteCatalog catalog;
    catalog.replace({note("a", "", 5, 1), note("b", "", 9, 1), note("c", "", 5, 3), note("d", "", 5, 1),
                     note("e", "", 9, 1)});
    // b and e were changed at 9 and created at the same time, so b keeps its place ahead of e. Of
    // the three changed at 5, c was created at 3 and leads a and d, created at 1.
    EXPECT_EQ(ids(catalog, NoteFilter::all), (std::vector<std::string>{"b", "e", "c", "a", "d"}));
}

TEST(NoteCatalog, ReplaceSearchesTheNewTextAndKeepsWhatDidNotChange)
{
    NoteCatalog catalog;
    catalog.replace({note("a", "apple", 1), note("b", "banana", 1), note("c", "cherry", 1)});
    // "c" goes, "a" changes, "b" stays, "d" is new, and the order changes.
    catalog.replace({note("d", "date", 2), note("b", "banana", 1), note("a", "avocado", 3)});
    // "avocado", "date" and "banana" all contain an "a"; changed at 3, 2 and 1, they come out as
    // a, d, b.
    EXPECT_EQ(ids(catalog, NoteFilter::all, SearchQuery("a")), (std::vector<std::string>{"a", "d", "b"}));
    EXPECT_EQ(ids(catalog, NoteFilter::all, SearchQuery("banana")), std::vector<std::string>{"b"});
    EXPECT_EQ(ids(catalog, NoteFilter::all, SearchQuery("apple")), std::vector<std::string>{});
    EXPECT_EQ(ids(catalog, NoteFilter::all, SearchQuery("cherry")), std::vector<std::string>{});
    EXPECT_EQ(catalog.notes().size(), 3u);
    // notes() keeps the order that was passed in: a sits at position 2 although select lists it
    // first.
    EXPECT_EQ(catalog.notes()[2].content, "avocado");

    // Two notes with the same id each keep their own text.
    catalog.replace({note("x", "one", 1), note("x", "two", 1)});
    // Replacing the pair with itself is where text kept from before could be given to the wrong
    // twin, since the id alone cannot tell them apart.
    catalog.replace({note("x", "one", 1), note("x", "two", 1)});
    EXPECT_EQ(catalog.select(NoteFilter::all, SearchQuery("two")), std::vector<std::size_t>{1});
}

TEST(RowText, FirstLineAndTheLineThatMatched)
{
    const auto text = note("a", "Shopping\r\nmilk and bread\neggs\n");
    // The carriage return goes with the line break and is not part of the line.
    EXPECT_EQ(first_line(text), "Shopping");
    EXPECT_EQ(first_line(note("e", "")), "");
    EXPECT_EQ(first_line(note("n", "\n  \r\n\u3000\nsecond\nthird")), "second") << "blank lines, an ideographic space";
    EXPECT_EQ(first_line(note("b", " \n\t")), "");
    EXPECT_EQ(match_line(note("n", "\nsecond\nthird"), SearchQuery("third")), "third");
    // The match is on the first line that is not blank, which the row shows anyway, so there is no
    // second line to offer.
    EXPECT_EQ(match_line(note("n", "\nsecond\nthird"), SearchQuery("second")), "");

    EXPECT_EQ(match_line(text, SearchQuery("BREAD")), "milk and bread");
    EXPECT_EQ(match_line(text, SearchQuery("eggs")), "eggs");
    EXPECT_EQ(match_line(text, SearchQuery("eggs milk")), "milk and bread") << "the first match's line";
    EXPECT_EQ(match_line(text, SearchQuery("shop eggs")), "") << "the first line shows a match";
    EXPECT_EQ(match_line(text, SearchQuery("tea")), "");
    EXPECT_EQ(match_line(text, SearchQuery("")), "");
}

}
}
