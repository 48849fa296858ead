/*
 * Checks the text summary that stands for a note at rest: its window name, status line and button
 * names. The expected names come from the page's own build output, parsed by page_names, so the
 * summary is compared with what the live page says. A PictureKey carries the note's content,
 * color, pin and reminder into summarize_resting together with the current time. The last test
 * checks that such a key survives being encoded and decoded.
 */
#include "shell/gtk/note/resting_summary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace pellora::shell::gtk {
namespace {

// The names the page's build writes, read from the build itself.
AccessibleNames page_names()
{
    std::ifstream file(PELLORA_PAGE_DIST "/accessible_names.json");
    std::stringstream text;
    text << file.rdbuf();
    auto names = parse_accessible_names(text.str());
    // The message is evaluated only on failure, so error() is not called on a good result. After a
    // failure the caller gets empty names and fails on its own comparisons.
    EXPECT_TRUE(names) << names.error();
    return names ? *names : AccessibleNames{};
}

// Goes by the time zone in force at the call. std::tm counts years from 1900 and months from 0, so
// August 2025 is stored as 125 and 7. The -1 lets mktime work out whether summer time applies.
std::int64_t local_ms(int year, int month, int day, int hour, int minute)
{
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&parts)) * 1000;
}

TEST(RestingSummary, NamesTheCardAsTheLivePageDoes)
{
    const auto names = page_names();
    // Mint and the pin are what make the second color button and the second action pressed below.
    // With no reminder set, the current time of 0 has no bearing on the status.
    const PictureKey key{"Buy milk\nand bread", "mint", true, std::nullopt, false};
    const auto summary = summarize_resting(key, names, 0);

    EXPECT_EQ(summary.window_name, "Buy milk");
    EXPECT_EQ(summary.text, "Buy milk\nand bread");
    EXPECT_EQ(summary.status, "已保存");
    EXPECT_EQ(summary.move, "移动");
    EXPECT_EQ(summary.colors, "便签颜色");
    EXPECT_EQ(summary.editor, "写下就好...");
    ASSERT_EQ(summary.color_buttons.size(), 4u);
    EXPECT_EQ(summary.color_buttons[0].name, "设为黄色便签");
    EXPECT_FALSE(summary.color_buttons[0].pressed);
    EXPECT_EQ(summary.color_buttons[1].name, "设为薄荷绿便签");
    EXPECT_TRUE(summary.color_buttons[1].pressed);
    ASSERT_EQ(summary.actions.size(), 5u);
    const std::vector<std::string> actions{summary.actions[0].name, summary.actions[1].name, summary.actions[2].name,
                                           summary.actions[3].name, summary.actions[4].name};
    EXPECT_EQ(actions, (std::vector<std::string>{"新建便签", "取消置顶", "设置提醒", "收起便签", "完成便签"}));
    EXPECT_TRUE(summary.actions[1].pressed);
    EXPECT_FALSE(summary.actions[2].pressed);
}

// Days are told apart by the local calendar, not by spans of 24 hours. In the spring case, 24
// hours after 23:50 on March 29 is already 00:50 on March 31, because March 30 has only 23 hours.
TEST(RestingSummary, TheStatusLineSaysTheReminderAsThePageDoes)
{
    ASSERT_EQ(setenv("TZ", "Europe/Berlin", 1), 0);
    // Makes the C library take up the new TZ before the first local time is worked out.
    tzset();
    const auto names = page_names();
    const auto now = local_ms(2025, 8, 22, 23, 30);
    struct Case {
        std::int64_t at;
        bool due;
        std::string status;
    };
    // Seen from 23:30 on August 22, 09:05 the next morning is tomorrow, while midnight at the
    // start of August 24 gets a date. Months and days have no leading zero, and the year is left
    // out even when it differs. Once due, the time is not shown.
    const Case cases[] = {
        {local_ms(2025, 8, 22, 23, 45), false, "提醒 今天 23:45"},
        {local_ms(2025, 8, 23, 9, 5), false, "提醒 明天 09:05"},
        {local_ms(2025, 8, 24, 0, 0), false, "提醒 8/24 00:00"},
        {local_ms(2026, 1, 3, 7, 0), false, "提醒 1/3 07:00"},
        {local_ms(2025, 8, 22, 9, 0), true, "提醒已到"},
    };
    for (const auto& c : cases) {
        const auto summary = summarize_resting({"x", "yellow", false, c.at, c.due}, names, now);
        EXPECT_EQ(summary.status, c.status);
        EXPECT_EQ(summary.actions[2].name, "修改提醒");
        EXPECT_TRUE(summary.actions[2].pressed);
    }
    // Across the change of clocks in the spring, tomorrow is still the next calendar day.
    EXPECT_EQ(summarize_resting({"x", "yellow", false, local_ms(2025, 3, 30, 8, 0), false}, names,
                                local_ms(2025, 3, 29, 23, 50)).status,
              "提醒 明天 08:00");
    unsetenv("TZ");
    tzset();
}

TEST(RestingSummary, TheWindowIsNamedAfterTheFirstLineThatSaysSomething)
{
    const auto names = page_names();
    const std::string long_line(100, 'a');
    std::string chinese;
    for (int i = 0; i < 70; ++i)
        chinese += "字";
    struct Case {
        std::string content;
        std::string name;
    };
    // Blank lines are skipped and the chosen line is trimmed, including the carriage return. The
    // limit is 60 characters, not bytes: each of the 70 Chinese characters takes 3 bytes in UTF-8,
    // so 180 of 210 bytes remain.
    const Case cases[] = {
        {"Groceries\nmilk", "Groceries"},
        {"\n  \n\t Call the dentist  \nlater", "Call the dentist"},
        {"line\r\nnext", "line"},
        {"", "空白便签"},
        {"\n \n", "空白便签"},
        {long_line, long_line.substr(0, 60)},
        // Cut at a character, never inside one.
        {chinese, chinese.substr(0, 60 * 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(note_window_name(c.content, names), c.name) << c.content;
}

TEST(RestingSummary, NamesTheBuildDidNotWriteAreRefused)
{
    EXPECT_EQ(parse_accessible_names("[]").error(), "the page's accessible names are not a JSON object");
    EXPECT_EQ(parse_accessible_names("{\"move\": \"移动\"}").error(), "the page's accessible names lack \"emptyNote\"");
    EXPECT_FALSE(parse_accessible_names("not json"));
}

TEST(PictureKey, ReadsBackWhatWasWritten)
{
    const PictureKey key{"a \"quoted\"\nnote", "rose", true, 1'700'000'000'000, false};
    const auto read = decode_picture_key(encode_picture_key(key));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->content, key.content);
    EXPECT_EQ(read->color, key.color);
    EXPECT_EQ(read->pinned, key.pinned);
    EXPECT_EQ(read->reminder_at, key.reminder_at);
    EXPECT_EQ(read->due, key.due);
    EXPECT_EQ(decode_picture_key(encode_picture_key({}))->reminder_at, std::nullopt);
    // The last text has the right fields but a number as its content, so a wrong type is refused
    // like a missing field.
    for (const char* other : {"", "null", "{}", R"({"content": 1, "color": "", "pinned": false, "reminder_at": null, "due": false})"})
        EXPECT_FALSE(decode_picture_key(other)) << other;
}

}
}
