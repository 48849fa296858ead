#pragma once

// What a notification server is sent as the body, so that it shows the note's text as written.

#include <string>
#include <string_view>
#include <vector>

namespace pellora::shell::gtk {

// A server that announces "body-markup" reads the body as markup: there the text is escaped, so
// nothing a note holds becomes a tag, a link or an image. Other servers get the text as it is.
[[nodiscard]] std::string notification_body(std::string_view text, const std::vector<std::string>& capabilities);

}
