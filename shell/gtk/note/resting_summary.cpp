/*
 * Turns the page's JSON table of names and a card's key into the strings and button states that
 * stand in for the live page. The parsed table comes first, because both the window name and the
 * full summary draw on it. The summary then takes its title from the note's text and its status
 * from the reminder, worded relative to the time the caller passes in. Nothing is kept between
 * calls; besides the arguments, only the local time zone affects the result.
 */
#include "shell/gtk/note/resting_summary.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>

namespace pellora::shell::gtk {

namespace {

// A window name longer than this says no more to a listener than its start.
constexpr std::size_t window_name_characters = 60;

// The newline is left out because note_window_name splits lines at it; '\r' is in, so a line
// ending in "\r\n" loses both.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::tm local(std::int64_t ms)
{
    // Rounds down, where plain division would round toward zero: -1 ms gives 0 - 1 = -1, the
    // second before the epoch, while -1000 ms has no remainder and stays -1.
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    std::tm parts{};
    localtime_r(&seconds, &parts);
    return parts;
}

bool same_day(const std::tm& a, const std::tm& b)
{
    // The day of the year repeats every year, so the year has to match too.
    return a.tm_year == b.tm_year && a.tm_yday == b.tm_yday;
}

// As the page's status line words it: "今天 09:05", "明天 09:05", or "8/23 09:05".
std::string reminder_time(std::int64_t at_ms, std::int64_t now_ms, const AccessibleNames& names)
{
    const std::tm at = local(at_ms);
    const std::tm today = local(now_ms);
    std::tm next = today;
    // The day may run past the month's end here: mktime turns 32 December into 1 January and
    // recomputes tm_year and tm_yday, the two fields same_day reads.
    next.tm_mday += 1;
    next.tm_hour = 12;  // clear of any change of clocks
    next.tm_isdst = -1;
    std::mktime(&next);
    char clock[8];
    // The remainders hold each part to two digits, so the text and its terminator take six of the
    // eight bytes.
    std::snprintf(clock, sizeof clock, "%02d:%02d", at.tm_hour % 100, at.tm_min % 100);
    if (same_day(at, today))
        return names.today + " " + clock;
    if (same_day(at, next))
        return names.tomorrow + " " + clock;
    return std::to_string(at.tm_mon + 1) + "/" + std::to_string(at.tm_mday) + " " + clock;
}

}

Result<AccessibleNames> parse_accessible_names(const std::string& json)
{
    // With exceptions off, malformed text yields a discarded value, which is no object and so
    // fails just below. The ordered type keeps the colours as the file lists them, and the buttons
    // follow that order.
    const auto names = nlohmann::ordered_json::parse(json, nullptr, false);
    if (!names.is_object())
        return fail("the page's accessible names are not a JSON object");
    AccessibleNames parsed;
    std::string missing;
    // A key that is absent or not a string is noted and the reading goes on, so the error names
    // the last such key: with "pin" and "hide" both lacking, it names "hide". An empty string is
    // accepted.
    auto take = [&](const char* key, std::string& into) {
        const auto found = names.find(key);
        if (found == names.end() || !found->is_string())
            missing = key;
        else
            into = found->get<std::string>();
    };
    take("move", parsed.move);
    take("colors", parsed.colors);
    take("newNote", parsed.new_note);
    take("pin", parsed.pin);
    take("unpin", parsed.unpin);
    take("setReminder", parsed.set_reminder);
    take("changeReminder", parsed.change_reminder);
    take("hide", parsed.hide);
    take("complete", parsed.complete);
    take("editor", parsed.editor);
    take("saved", parsed.saved);
    take("reminderDue", parsed.reminder_due);
    take("reminder", parsed.reminder);
    take("today", parsed.today);
    take("tomorrow", parsed.tomorrow);
    take("emptyNote", parsed.empty_note);
    if (!missing.empty())
        return fail("the page's accessible names lack \"" + missing + "\"");
    const auto colors = names.find("color");
    if (colors == names.end() || !colors->is_object())
        return fail("the page's accessible names lack \"color\"");
    for (const auto& [color, name] : colors->items()) {
        if (!name.is_string())
            return fail("the page's accessible name of the colour \"" + color + "\" is not a text");
        parsed.color.emplace_back(color, name.get<std::string>());
    }
    return parsed;
}

std::string note_window_name(const std::string& content, const AccessibleNames& names)
{
    std::size_t start = 0;
    // The bound includes the size itself, so empty content gets one pass with an empty line, and
    // so does the end after a final newline; the next start is then past the size and the loop
    // ends.
    while (start <= content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        std::size_t first = start;
        std::size_t last = end;
        while (first < last && is_space(content[first]))
            ++first;
        while (last > first && is_space(content[last - 1]))
            --last;
        if (first < last) {
            // Cut at a character, never inside one.
            std::size_t cut = first;
            // Each round takes one lead byte and then its UTF-8 continuation bytes (10xxxxxx), so
            // the limit counts code points: sixty characters of three bytes each keep 180 bytes.
            for (std::size_t characters = 0; cut < last && characters < window_name_characters; ++characters) {
                ++cut;
                while (cut < last && (static_cast<unsigned char>(content[cut]) & 0xC0) == 0x80)
                    ++cut;
            }
            return content.substr(first, cut - first);
        }
        start = end + 1;
    }
    return names.empty_note;
}

RestingSummary summarize_resting(const PictureKey& key, const AccessibleNames& names, std::int64_t now_ms)
{
    RestingSummary summary;
    summary.window_name = note_window_name(key.content, names);
    summary.text = key.content;
    // A resting note has saved what it held.
    if (key.reminder_at)
        summary.status = key.due ? names.reminder_due
                                 : names.reminder + " " + reminder_time(*key.reminder_at, now_ms, names);
    else
        summary.status = names.saved;
    summary.move = names.move;
    summary.colors = names.colors;
    // Matched by the colour's key, not its spoken name; a card whose colour is not in the table
    // leaves every colour button unpressed.
    for (const auto& [color, name] : names.color)
        summary.color_buttons.push_back({name, true, color == key.color});
    const bool reminded = key.reminder_at.has_value();
    // Pin and reminder change their name as well as their pressed state; the entries given only a
    // name keep toggle false and so report no state.
    summary.actions = {
        {names.new_note},
        {key.pinned ? names.unpin : names.pin, true, key.pinned},
        {reminded ? names.change_reminder : names.set_reminder, true, reminded},
        {names.hide},
        {names.complete},
    };
    summary.editor = names.editor;
    return summary;
}

}
