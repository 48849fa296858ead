#include "config/capability.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>
#include <string>

namespace pellora::config {

namespace {

struct Capability {
    std::string_view windows;      // a label, or a prefix ending in '*'
    std::string_view description;  // how refusals name those windows
    std::span<const std::string_view> operations;
};

// Only what the shell implements and the note page may use: reading its own window, dragging,
// focusing and maximising it, the event bus, the notification permission and the opener. Moving,
// resizing, showing, hiding and re-levelling a window stay with the core.
constexpr std::array<std::string_view, 12> note_window_operations = {
    "window.label",
    "window.outer_position",
    "window.outer_size",
    "window.scale_factor",
    "window.start_dragging",
    "window.set_focus",
    "window.toggle_maximize",
    "event.listen",
    "event.unlisten",
    "notification.is_permission_granted",
    "notification.request_permission",
    "opener.open_url",
};

constexpr std::array<Capability, 1> capabilities = {{
    {"note-*", "note windows", note_window_operations},
}};

constexpr std::array<std::string_view, 4> opener_prefixes = {"mailto:", "tel:", "http://", "https://"};

bool applies_to(std::string_view windows, std::string_view label)
{
    if (windows.ends_with('*'))
        return label.starts_with(windows.substr(0, windows.size() - 1));
    return label == windows;
}

// URL schemes are case-insensitive: "HTTPS://" is the same address kind as "https://".
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size()
        && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

std::string in_quotes(std::string_view text)
{
    std::string text_in_quotes;
    text_in_quotes.reserve(text.size() + 2);
    text_in_quotes.append(1, '"').append(text).append(1, '"');
    return text_in_quotes;
}

}

Status check_shell_operation(std::string_view window_label, std::string_view operation)
{
    for (const auto& capability : capabilities) {
        if (!applies_to(capability.windows, window_label))
            continue;
        if (std::ranges::find(capability.operations, operation) != capability.operations.end())
            return {};
        return fail(in_quotes(operation) + " is not allowed for " + std::string(capability.description));
    }
    return fail(in_quotes(operation) + " is not allowed for window " + in_quotes(window_label));
}

Status check_opener_url(std::string_view url)
{
    for (auto prefix : opener_prefixes)
        if (starts_with_ignoring_case(url, prefix))
            return {};
    return fail("opening " + in_quotes(url) + " is not allowed: only mailto:, tel:, http:// and https:// addresses open");
}

}
