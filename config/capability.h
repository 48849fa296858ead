#pragma once

// The capability of note windows: which shell operations a page may ask for, and which addresses
// the opener hands to the desktop. The program's own commands are outside it.

#include "core/result.h"

#include <string_view>

namespace pellora::config {

// Succeeds when the window with this label may ask for the operation, e.g. "window.outer_position";
// otherwise fails with the text the page receives.
[[nodiscard]] Status check_shell_operation(std::string_view window_label, std::string_view operation);

// Succeeds for addresses that begin with "mailto:", "tel:", "http://" or "https://".
[[nodiscard]] Status check_opener_url(std::string_view url);

}
