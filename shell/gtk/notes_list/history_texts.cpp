/*
 * Turns times, backup names and note texts into the short texts shown in the history's tables. A
 * backup name that doesn't have an expected form comes back unchanged, so the row still shows
 * something.
 */
#include "shell/gtk/notes_list/history_texts.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>

namespace pellora::shell::gtk {

std::string version_time_text(const LocalTime& made, const LocalTime& now)
{
    // A colon in the text means the clock is there. Otherwise it is added with two digits each, so
    // 9:05 becomes " 09:05".
    std::string text = change_time_text(made, now);
    // Today and yesterday carry the clock already.
    if (text.find(':') == std::string::npos) {
        char clock[16];
        std::snprintf(clock, sizeof clock, " %02d:%02d", made.hour, made.minute);
        text += clock;
    }
    return text;
}

std::string backup_date_text(std::string_view date)
{
    // A copy made before a whole restore or a sync: "2026-12-17-before-restore-210501".
    for (const auto& [middle, label] : {std::pair{std::string_view("-before-restore-"), " 恢复前"},
                                        std::pair{std::string_view("-before-sync-"), " 同步前"}}) {
        // The length is checked first, which keeps substr in range and leaves exactly six
        // characters of time: 10 + 16 + 6 = 32 for the example above.
        if (date.size() != 10 + middle.size() + 6 || date.substr(10, middle.size()) != middle)
            continue;
        const auto time = date.substr(10 + middle.size());
        // Ten characters match neither long form, so this call goes no deeper. It returns its
        // input when that is no date, which the next line tests; the example ends as "2026年12月17日
        // 21:05 恢复前".
        const auto day = backup_date_text(date.substr(0, 10));
        if (day != date.substr(0, 10) && std::ranges::all_of(time, [](char c) { return c >= '0' && c <= '9'; }))
            return day + " " + std::string(time.substr(0, 2)) + ":" + std::string(time.substr(2, 2)) + label;
        return std::string(date);
    }
    const auto number = [&](std::size_t at, std::size_t length) -> std::optional<unsigned> {
        unsigned value = 0;
        const char* end = date.data() + at + length;
        const auto read = std::from_chars(date.data() + at, end, value);
        // The digits must fill the whole field: "1a" stops early and gives nothing.
        return read.ec == std::errc{} && read.ptr == end ? std::optional(value) : std::nullopt;
    };
    if (date.size() != 10 || date[4] != '-' || date[7] != '-')
        return std::string(date);
    const auto year = number(0, 4);
    const auto month = number(5, 2);
    const auto day = number(8, 2);
    // Rejects days the calendar doesn't have, such as 2026-02-30.
    if (!year || !month || !day
        || !std::chrono::year_month_day{std::chrono::year(static_cast<int>(*year)), std::chrono::month(*month),
                                        std::chrono::day(*day)}
                .ok())
        return std::string(date);
    // Numbers lose their leading zeros: "2026-03-05" gives "2026年3月5日".
    return std::to_string(*year) + "年" + std::to_string(*month) + "月" + std::to_string(*day) + "日";
}

std::string row_line(std::string_view text)
{
    // Without a line break find_first_of gives npos and the whole text is taken.
    const std::string_view line = shown_line(text.substr(0, text.find_first_of("\r\n")));
    return is_blank(line) ? std::string("空白便签") : std::string(line);
}

}
