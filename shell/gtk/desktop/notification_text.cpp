/*
 * Prepares a note's text for a notification server, escaping it only when the server's
 * capabilities include markup.
 */
#include "shell/gtk/desktop/notification_text.h"

#include <algorithm>

namespace pellora::shell::gtk {

namespace {

std::string escape_markup(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        // Each source character is handled once, so the ampersand of an entity just written is not
        // escaped a second time.
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        // Numeric, as Pango and HTML-based servers do not all know &apos;.
        case '\'': escaped += "&#39;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

}

std::string notification_body(std::string_view text, const std::vector<std::string>& capabilities)
{
    if (std::ranges::find(capabilities, "body-markup") == capabilities.end())
        return std::string(text);
    return escape_markup(text);
}

}
