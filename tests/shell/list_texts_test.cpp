/*
 * Checks the texts and button rules of the notes list. One group covers what a row shows: the time
 * of change, the line with its search matches in bold, the state and the colour. The other takes
 * the notes chosen in the list and decides which buttons apply and which calls a button makes.
 * Both groups work on plain values, without a window.
 */
#include "shell/gtk/notes_list/list_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

namespace pellora::shell::gtk {
namespace {

TEST(ListTexts, SaysWhenANoteChangedByTheLocalCalendar)
{
    const LocalTime now{2026, 1, 1, 8, 30};
    struct Case {
        LocalTime changed;
        std::string text;
    };
    // Today and yesterday carry the clock, other days only the date. A time later today still
    // counts as today, but tomorrow has no word of its own and shows its date.
    const std::vector<Case> cases{
        {{2026, 1, 1, 0, 0}, "今天 00:00"},
        {{2026, 1, 1, 14, 5}, "今天 14:05"},        // later today: the clock ran ahead
        {{2025, 12, 31, 23, 59}, "昨天 23:59"},     // yesterday across the new year
        {{2025, 12, 30, 9, 12}, "2025年12月30日"},  // two days ago, another year
        {{2026, 1, 2, 9, 12}, "1月2日"},            // tomorrow
    };
    for (const auto& [changed, text] : cases)
        EXPECT_EQ(change_time_text(changed, now), text) << text;

    // In a leap year the day before 1 March is 29 February, so the 28th already shows as a date.
    const LocalTime march{2024, 3, 1, 10, 0};
    EXPECT_EQ(change_time_text({2024, 2, 29, 9, 12}, march), "昨天 09:12");
    EXPECT_EQ(change_time_text({2024, 2, 28, 9, 12}, march), "2月28日");
    EXPECT_EQ(change_time_text({2024, 12, 3, 9, 12}, march), "12月3日");
}

TEST(ListTexts, ReadsTheLocalClock)
{
    // The instant is built from local calendar parts, so the test holds in any time zone.
    std::tm parts{};
    // A tm counts years from 1900 and months from 0, so 11 is December.
    parts.tm_year = 2025 - 1900;
    parts.tm_mon = 11;
    parts.tm_mday = 3;
    parts.tm_hour = 14;
    parts.tm_min = 5;
    // A negative value lets mktime work out whether summer time applies; 0 would claim standard
    // time and could shift the hour.
    parts.tm_isdst = -1;
    // local_time takes milliseconds. The cast widens the seconds before the multiplication, and
    // the extra 999 ms must not move the minute.
    const auto at = local_time(static_cast<std::int64_t>(std::mktime(&parts)) * 1000 + 999);
    EXPECT_EQ(change_time_text(at, {2025, 12, 3, 20, 0}), "今天 14:05");
    EXPECT_EQ(at.year, 2025);
}

TEST(ListTexts, MarksTheMatchesInBoldAndEscapesTheRest)
{
    const std::string text = "a<b & 买牛奶 milk";
    // Spans are byte offsets into the unescaped text, with the end excluded. Each of these Chinese
    // characters takes three bytes, so 6 to 12 covers the first two.
    const std::vector<TextSpan> spans{{2, 3}, {6, 12}, {16, 20}};
    EXPECT_EQ(marked_markup(text, spans), "a&lt;<b>b</b> &amp; <b>买牛</b>奶 <b>milk</b>");
    EXPECT_EQ(marked_markup(text, {}), "a&lt;b &amp; 买牛奶 milk");
    // A span that overlaps the one before or runs past the end marks nothing.
    const std::vector<TextSpan> wrong{{0, 3}, {2, 4}, {15, 40}};
    // The first span marks bytes 0 to 3. The second starts at 2, inside it, and the third ends at
    // 40 in a text of 20 bytes; both are dropped whole, not trimmed.
    EXPECT_EQ(marked_markup(text, wrong), "<b>a&lt;b</b> &amp; 买牛奶 milk");
}

TEST(ListTexts, CutsALongLineBetweenCharacters)
{
    const std::string short_line = "买牛奶";
    EXPECT_EQ(shown_line(short_line), short_line);
    // 399 bytes, then a three-byte character across the limit: cut before it.
    const std::string long_line = std::string(399, 'a') + "买" + std::string(100, 'b');
    // The limit is 400 bytes, and the character would end at byte 402, so the result stops at 399.
    // Plain ASCII fills the limit exactly.
    EXPECT_EQ(shown_line(long_line), std::string(399, 'a'));
    EXPECT_EQ(shown_line(std::string(500, 'x')).size(), 400u);
}

TEST(ListTexts, NamesStatesAndColours)
{
    EXPECT_EQ(state_text(NoteState::open), "打开");
    EXPECT_EQ(state_text(NoteState::hidden), "隐藏");
    EXPECT_EQ(state_text(NoteState::completed), "已完成");
    EXPECT_EQ(state_text(NoteState::deleted), "已删除");
    EXPECT_EQ(swatch_rgb("mint"), 0xccefdcu);
    // An unknown colour name falls back to yellow.
    EXPECT_EQ(swatch_rgb("purple"), swatch_rgb("yellow"));
    EXPECT_TRUE(is_blank(" \t\r"));
    EXPECT_FALSE(is_blank(" 买"));
}

TEST(ListTexts, OffersOnlyTheButtonsThatApplyToEveryChosenNote)
{
    const ChosenNote open{"o", NoteState::open}, hidden{"h", NoteState::hidden}, done{"c", NoteState::completed},
        gone{"d", NoteState::deleted};
    struct Case {
        std::vector<ChosenNote> chosen;
        std::vector<ListButton> sensitive;
    };
    using enum ListButton;
    // A button applies only if it suits all the chosen notes, and none applies to an empty choice.
    // Show also needs a single note: two open notes can be hidden together but not shown. Restore
    // covers both completed and deleted notes, so a mix of the two still offers it.
    const std::vector<Case> cases{
        {{}, {}},
        {{open}, {show, hide, complete, remove}},
        {{hidden}, {show, complete, remove}},
        {{done}, {show, restore, remove}},
        {{gone}, {restore, remove_forever}},
        {{open, hidden}, {complete, remove}},
        {{open, open}, {hide, complete, remove}},
        {{done, gone}, {restore}},
        {{open, gone}, {}},
    };
    for (std::size_t at = 0; at < cases.size(); ++at)
        for (ListButton button : {show, hide, complete, restore, remove, remove_forever}) {
            // Buttons missing from a row are checked too, so each row also states which ones must
            // be off.
            const bool expected = std::ranges::find(cases[at].sensitive, button) != cases[at].sensitive.end();
            EXPECT_EQ(applies(button, cases[at].chosen), expected) << "case " << at << ", button " << int(button);
        }
}

TEST(ListTexts, AsksTheProgramOncePerAction)
{
    const std::vector<ChosenNote> chosen{{"c1", NoteState::completed}, {"d1", NoteState::deleted}, {"c2", NoteState::completed}};
    // The choice is split by state, since completed and deleted notes are restored by different
    // actions. Within each call the ids keep the order in which they were chosen.
    EXPECT_EQ(calls_for(ListButton::restore, chosen),
              (std::vector<ListCall>{{NoteListAction::restore, {"c1", "c2"}}, {NoteListAction::restore_deleted, {"d1"}}}));
    const std::vector<ChosenNote> open{{"a", NoteState::open}, {"b", NoteState::hidden}};
    EXPECT_EQ(calls_for(ListButton::remove, open), (std::vector<ListCall>{{NoteListAction::remove, {"a", "b"}}}));
    // One of the two notes is already hidden, so the button does not apply and no call is made,
    // not even for the open one.
    EXPECT_TRUE(calls_for(ListButton::hide, open).empty());

    // Activating a single row depends on its state: a completed note is shown, a deleted one is
    // restored.
    EXPECT_EQ(activation_call({"c", NoteState::completed}), (ListCall{NoteListAction::show, {"c"}}));
    EXPECT_EQ(activation_call({"d", NoteState::deleted}), (ListCall{NoteListAction::restore_deleted, {"d"}}));
}

}
}
