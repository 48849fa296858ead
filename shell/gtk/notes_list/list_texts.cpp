/*
 * Decides the wording of a row and the meaning of each button as plain functions that keep no
 * state. Times are first broken into local calendar parts, then worded relative to a "now" the
 * caller passes in. For the buttons, takes is the rule for one note, applies extends it to the
 * whole choice, and calls_for groups the chosen ids by the action their state needs. A choice that
 * applies refuses gives no calls at all, so the buttons' sensitivity and what they do follow the
 * same rule.
 */
#include "shell/gtk/notes_list/list_texts.h"

#include "shell/gtk/glib/gobject.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <cstdio>

namespace pellora::shell::gtk {

namespace {

// Counts whole days on one continuous scale, so a subtraction is right across month and year ends:
// 1 January less 31 December is 1.
std::chrono::sys_days calendar_day(const LocalTime& time)
{
    return std::chrono::year_month_day{std::chrono::year(time.year), std::chrono::month(static_cast<unsigned>(time.month)),
                                       std::chrono::day(static_cast<unsigned>(time.day))};
}

void append_escaped(std::string& markup, std::string_view text)
{
    // The length is passed because a string_view need not end in a zero byte.
    const GCharPtr escaped(g_markup_escape_text(text.data(), static_cast<gssize>(text.size())));
    markup += escaped.get();
}

}

LocalTime local_time(std::int64_t ms_since_epoch)
{
    const std::time_t seconds = static_cast<std::time_t>(ms_since_epoch / 1000);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    // std::tm counts years from 1900 and months from 0, so 126 and 11 become 2026 and 12.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min};
}

std::string change_time_text(const LocalTime& changed, const LocalTime& now)
{
    char text[64];
    // The day is tested before the year, so 31 December seen on 1 January is still "昨天". A change
    // dated after today gives a negative count and falls through to the plain date.
    const auto days_ago = (calendar_day(now) - calendar_day(changed)).count();
    if (days_ago == 0 || days_ago == 1)
        std::snprintf(text, sizeof text, "%s %02d:%02d", days_ago == 0 ? "今天" : "昨天", changed.hour, changed.minute);
    else if (changed.year == now.year)
        std::snprintf(text, sizeof text, "%d月%d日", changed.month, changed.day);
    else
        std::snprintf(text, sizeof text, "%d年%d月%d日", changed.year, changed.month, changed.day);
    return text;
}

std::string_view state_text(NoteState state)
{
    switch (state) {
    case NoteState::open:
        return "打开";
    case NoteState::hidden:
        return "隐藏";
    case NoteState::completed:
        return "已完成";
    case NoteState::deleted:
        return "已删除";
    }
    return {};
}

bool is_blank(std::string_view text)
{
    // Empty text counts as blank, since all_of holds for no characters. Only ASCII white space is
    // skipped; the bytes of a full-width space count as something to read.
    return std::ranges::all_of(text, [](char c) { return g_ascii_isspace(c); });
}

std::string_view shown_line(std::string_view line)
{
    // Far more than a wide window shows; laying out a long line costs each time a row is drawn.
    constexpr std::size_t most = 400;
    if (line.size() <= most)
        return line;
    // Steps back while the byte at the cut is a UTF-8 continuation byte (binary 10xxxxxx). If a
    // character fills bytes 399 to 401, the end moves from 400 to 399 and that character is left
    // out whole.
    std::size_t end = most;
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xc0) == 0x80)
        --end;
    return line.substr(0, end);
}

std::string marked_markup(std::string_view text, std::span<const TextSpan> spans)
{
    std::string markup;
    std::size_t at = 0;
    for (const TextSpan& span : spans) {
        // A span that is empty, overlaps the one before or runs past the text is left plain; the
        // subtraction below needs span.begin to be no smaller than at. With "buy milk" and the
        // span 4 to 8 the result is "buy <b>milk</b>".
        if (span.begin < at || span.end > text.size() || span.begin >= span.end)
            continue;
        append_escaped(markup, text.substr(at, span.begin - at));
        markup += "<b>";
        append_escaped(markup, text.substr(span.begin, span.end - span.begin));
        markup += "</b>";
        at = span.end;
    }
    append_escaped(markup, text.substr(at));
    return markup;
}

std::uint32_t swatch_rgb(std::string_view color)
{
    // The page's paper colours (page/src/styles/note.css).
    static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 4> papers{{
        {"yellow", 0xfff1ad},
        {"mint", 0xccefdc},
        {"blue", 0xd2e3f8},
        {"rose", 0xf9d5db},
    }};
    const auto found = std::ranges::find(papers, color, &std::pair<std::string_view, std::uint32_t>::first);
    return found == papers.end() ? papers.front().second : found->second;
}

namespace {

// The rule for a single note; applies asks it of every chosen one.
bool takes(ListButton button, NoteState state)
{
    switch (button) {
    case ListButton::show:
        return state != NoteState::deleted;
    case ListButton::hide:
        return state == NoteState::open;
    case ListButton::complete:
        return state == NoteState::open || state == NoteState::hidden;
    case ListButton::restore:
        return state == NoteState::completed || state == NoteState::deleted;
    case ListButton::remove:
        return state != NoteState::deleted;
    case ListButton::remove_forever:
        return state == NoteState::deleted;
    }
    return false;
}

NoteListAction action_of(ListButton button, NoteState state)
{
    switch (button) {
    case ListButton::show:
        return NoteListAction::show;
    case ListButton::hide:
        return NoteListAction::hide;
    case ListButton::complete:
        return NoteListAction::complete;
    case ListButton::restore:
        // The button is one, but the program has two actions behind it: a deleted note and a
        // completed one come back by different calls.
        return state == NoteState::deleted ? NoteListAction::restore_deleted : NoteListAction::restore;
    case ListButton::remove:
        return NoteListAction::remove;
    case ListButton::remove_forever:
        return NoteListAction::remove_forever;
    }
    return NoteListAction::show;
}

}

bool applies(ListButton button, std::span<const ChosenNote> chosen)
{
    // The empty case must be refused first, because all_of would hold for no notes and offer every
    // button but "显示".
    if (chosen.empty() || (button == ListButton::show && chosen.size() != 1))
        return false;
    return std::ranges::all_of(chosen, [button](const ChosenNote& note) { return takes(button, note.state); });
}

std::vector<ListCall> calls_for(ListButton button, std::span<const ChosenNote> chosen)
{
    std::vector<ListCall> calls;
    if (!applies(button, chosen))
        return calls;
    // One call per action, the ids in the order chosen: restoring completed and deleted notes
    // together asks twice.
    for (const ChosenNote& note : chosen) {
        const NoteListAction action = action_of(button, note.state);
        // Completed a, deleted b and completed c give two calls: restore with a and c, then
        // restore_deleted with b. The iterator is taken anew from insert, as growing the vector
        // may move its elements.
        auto call = std::ranges::find(calls, action, &ListCall::action);
        if (call == calls.end())
            call = calls.insert(calls.end(), ListCall{action, {}});
        call->ids.push_back(note.id);
    }
    return calls;
}

ListCall activation_call(const ChosenNote& note)
{
    return {note.state == NoteState::deleted ? NoteListAction::restore_deleted : NoteListAction::show, {note.id}};
}

std::string failure_text(std::string_view reason)
{
    return "操作没有完成：" + std::string(reason);
}

}
