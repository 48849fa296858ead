/*
 * Checks the short excerpt of a note that a reminder quotes: the first line with visible text,
 * trimmed and cut to length.
 */
#include "reminders/reminder_text.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

std::string repeat(std::string_view piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(ReminderExcerpt, QuotesTheFirstLineThatIsNotBlank)
{
    struct Case {
        std::string content;
        std::string expected;
    };
    // Blank includes wide and no-break spaces, not just ASCII ones. The limit is 120 characters,
    // not bytes: 120 of "字" are 360 bytes and stay whole, while a 121st character of any width is
    // replaced by three dots.
    const Case cases[] = {
        {"", "Untitled note"},
        {" \t\n\u3000\u00a0\r\n  ", "Untitled note"},
        {"\n\n  two words  \nlater line", "two words"},
        {"first line\r\nsecond line", "first line"},
        {"\u3000全角空白\u3000\n", "全角空白"},
        {"\u2003\u00a0em and no-break spaces\u202f", "em and no-break spaces"},
        {"  inner  blanks  stay  ", "inner  blanks  stay"},
        {repeat("x", 120), repeat("x", 120)},
        {repeat("x", 121), repeat("x", 120) + "..."},
        {repeat("y", 200) + "\nnext", repeat("y", 120) + "..."},
        {repeat("字", 120), repeat("字", 120)},
        {repeat("字", 121), repeat("字", 120) + "..."},
        {"   " + repeat("😀", 130), repeat("😀", 120) + "..."},
    };
    for (const auto& [content, expected] : cases)
        EXPECT_EQ(reminder_excerpt(content), expected) << content;
}

}
}
