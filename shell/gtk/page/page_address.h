#pragma once

// Addresses of our own pages: the "pellora" scheme, how its addresses map onto the embedded content,
// and what a page may navigate to. Pure logic, kept apart from WebKit so it is tested directly.

#include "core/result.h"

#include <string>
#include <string_view>

namespace pellora::shell::gtk {

inline constexpr const char* page_scheme = "pellora";

// "index.html" -> "pellora://app/index.html".
[[nodiscard]] std::string page_uri(std::string_view page);

// Whether the address is one of our own pages.
[[nodiscard]] bool is_page_uri(std::string_view uri);

// The path inside the embedded content that serves an address of our scheme, without query or
// fragment: "pellora://app/assets/a.js?v=1" -> "/assets/a.js", "pellora://app/" -> "/index.html".
// Other hosts, escaped characters and dot segments are refused.
[[nodiscard]] Result<std::string> page_resource_path(std::string_view uri);

// The MIME type served for a path, by its extension.
[[nodiscard]] std::string_view content_type_for(std::string_view path);

enum class NavigationVerdict {
    load,          // one of our pages, in the view itself
    refuse,        // nothing happens
    open_outside,  // refused in the view, handed to the desktop's default handler
};

// The page never navigates away and never opens windows: only our own addresses load in the view,
// and a link the user clicked opens outside when the opener allows its address.
[[nodiscard]] NavigationVerdict decide_navigation(std::string_view uri, bool new_window, bool link_clicked);

}
