#pragma once

#include <string>
#include <string_view>

namespace pellora {

// What a reminder's notification quotes of its note: the first line that is not blank, trimmed of
// Unicode white space at both ends, cut after 120 characters with "..." added; "Untitled note"
// when every line is blank.
[[nodiscard]] std::string reminder_excerpt(std::string_view content);

}
