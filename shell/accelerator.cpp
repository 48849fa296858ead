/*
 * Turns a written key combination into a list of modifiers and one key, and writes that result out
 * again in two spellings. parse_accelerator splits the text at the plus signs, looks up the last
 * part as the key and the parts before it as modifiers, then removes repeats and sorts. Two ways
 * of writing one combination therefore compare equal, and describe and portal_trigger, which walk
 * the sorted list, give one fixed order whatever order was typed. No state is kept between calls.
 */
#include "shell/accelerator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>
#include <span>
#include <utility>

namespace pellora::shell {

namespace {

// Folds only A to Z, so the locale has no say; other bytes must match exactly.
bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::ranges::equal(a, b, {}, lower, lower);
}

constexpr std::array<std::pair<std::string_view, Modifier>, 8> modifier_names{{
    {"CommandOrControl", Modifier::control},
    {"CmdOrCtrl", Modifier::control},
    {"Control", Modifier::control},
    {"Ctrl", Modifier::control},
    {"Alt", Modifier::alt},
    {"Shift", Modifier::shift},
    {"Super", Modifier::super},
    {"Meta", Modifier::super},
}};

// Left is what may be written, right the name stored in Accelerator::key. "Plus" needs a word
// because the sign itself separates parts: "Ctrl++" splits into "Ctrl", "" and "", and fails on
// the empty modifier.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> named_keys{{
    {"Space", "space"},
    {"Tab", "Tab"},
    {"Enter", "Return"},
    {"Return", "Return"},
    {"Escape", "Escape"},
    {"Esc", "Escape"},
    {"Backspace", "BackSpace"},
    {"Delete", "Delete"},
    {"Insert", "Insert"},
    {"Home", "Home"},
    {"End", "End"},
    {"PageUp", "Page_Up"},
    {"PageDown", "Page_Down"},
    {"Up", "Up"},
    {"Down", "Down"},
    {"Left", "Left"},
    {"Right", "Right"},
    {"Plus", "plus"},
}};

std::optional<Modifier> find_modifier(std::string_view name)
{
    for (const auto& [written, modifier] : modifier_names)
        if (equals_ignoring_case(name, written))
            return modifier;
    return std::nullopt;
}

std::optional<std::string> find_key(std::string_view name)
{
    if (name.size() == 1) {
        char c = name.front();
        if (c >= 'a' && c <= 'z')
            return std::string(1, static_cast<char>(c - 'a' + 'A'));
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return std::string(name);
    }
    // Accepts F1 to F24: "f12" becomes "F12". The test for '0' rejects "F05", the stop test
    // rejects "F1x", and the range rejects "F25" and "F-1", which from_chars reads as a number.
    if (name.size() >= 2 && name.size() <= 3 && (name.front() == 'F' || name.front() == 'f') && name[1] != '0') {
        int number = 0;
        const char* end = name.data() + name.size();
        auto [stop, error] = std::from_chars(name.data() + 1, end, number);
        if (error == std::errc{} && stop == end && number >= 1 && number <= 24) {
            std::string key(name);
            key.front() = 'F';
            return key;
        }
    }
    for (const auto& [written, key] : named_keys)
        if (equals_ignoring_case(name, written))
            return std::string(key);
    return std::nullopt;
}

std::string quoted(std::string_view text)
{
    std::string result(1, '"');
    result.append(text);
    result.push_back('"');
    return result;
}

}

Result<Accelerator> parse_accelerator(std::string_view text)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        std::size_t plus = text.find('+', start);
        // After the last plus sign the count is larger than what remains, and substr cuts it to
        // the end. Even an empty text thus gives one part, which parts.size() - 1 and parts.back()
        // below rely on.
        parts.push_back(text.substr(start, plus - start));
        if (plus == std::string_view::npos)
            break;
        start = plus + 1;
    }

    Accelerator accelerator;
    for (std::string_view part : std::span(parts).first(parts.size() - 1)) {
        auto modifier = find_modifier(part);
        if (!modifier)
            return fail("Unknown modifier " + quoted(part) + " in " + quoted(text));
        // "Ctrl+Control+N" keeps one control.
        if (std::ranges::find(accelerator.modifiers, *modifier) == accelerator.modifiers.end())
            accelerator.modifiers.push_back(*modifier);
    }
    std::ranges::sort(accelerator.modifiers);

    std::string_view key_part = parts.back();
    // Catches "Ctrl+" and an empty text by the empty part, and "Ctrl+Shift" by its last part being
    // a modifier.
    if (key_part.empty() || find_modifier(key_part))
        return fail("No key in " + quoted(text));
    auto key = find_key(key_part);
    if (!key)
        return fail("Unknown key " + quoted(key_part) + " in " + quoted(text));
    accelerator.key = std::move(*key);
    return accelerator;
}

std::string_view modifier_name(Modifier modifier)
{
    switch (modifier) {
    case Modifier::control:
        return "Control";
    case Modifier::alt:
        return "Alt";
    case Modifier::shift:
        return "Shift";
    case Modifier::super:
        return "Super";
    }
    return "";
}

std::string describe(const Accelerator& accelerator)
{
    std::string text;
    for (Modifier modifier : accelerator.modifiers)
        text.append(modifier_name(modifier)).append("+");
    return text + accelerator.key;
}

std::string portal_trigger(const Accelerator& accelerator)
{
    std::string text;
    for (Modifier modifier : accelerator.modifiers) {
        switch (modifier) {
        case Modifier::control: text += "CTRL+"; break;
        case Modifier::alt: text += "ALT+"; break;
        case Modifier::shift: text += "SHIFT+"; break;
        case Modifier::super: text += "LOGO+"; break;
        }
    }
    const std::string& key = accelerator.key;
    // Only a single letter changes; "5", "F5" and "Page_Up" go out as stored.
    if (key.size() == 1 && std::isupper(static_cast<unsigned char>(key[0])))
        return text + static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
    return text + key;
}

}
