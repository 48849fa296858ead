/*
 * Tests addresses as plain text, without normalising them: is_page_uri is the shared gate for both
 * page_resource_path, which maps an address to an embedded path, and decide_navigation, which
 * picks a verdict from it.
 */
#include "shell/gtk/page/page_address.h"

#include "config/capability.h"

#include <array>
#include <utility>

namespace pellora::shell::gtk {

namespace {

constexpr std::string_view page_origin = "pellora://app";

std::string no_page(std::string_view uri) { return "no page at \"" + std::string(uri) + "\""; }

}

std::string page_uri(std::string_view page)
{
    return std::string(page_origin) + "/" + std::string(page);
}

bool is_page_uri(std::string_view uri)
{
    return uri.starts_with(page_origin) && uri.substr(page_origin.size()).starts_with('/');
}

Result<std::string> page_resource_path(std::string_view uri)
{
    if (!is_page_uri(uri))
        return fail(no_page(uri));
    std::string_view path = uri.substr(page_origin.size());
    // The query goes before the checks, so "/a.js?v=%20" gives "/a.js" instead of being refused
    // for its percent sign.
    path = path.substr(0, path.find_first_of("?#"));
    if (path.find('%') != std::string_view::npos || path.find("/./") != std::string_view::npos
        || path.find("/../") != std::string_view::npos || path.ends_with("/.") || path.ends_with("/.."))
        return fail(no_page(uri));
    if (path == "/")
        return std::string("/index.html");
    return std::string(path);
}

std::string_view content_type_for(std::string_view path)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> types = {{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ico", "image/x-icon"},
    }};
    // Matching is case-sensitive, so a path such as "/A.PNG" falls through to the generic type.
    for (const auto& [extension, type] : types)
        if (path.ends_with(extension))
            return type;
    return "application/octet-stream";
}

NavigationVerdict decide_navigation(std::string_view uri, bool new_window, bool link_clicked)
{
    if (!new_window && is_page_uri(uri))
        return NavigationVerdict::load;
    // A clicked page address that asks for a new window is excluded here and so refused, not
    // handed to the desktop.
    if (link_clicked && !is_page_uri(uri) && config::check_opener_url(uri))
        return NavigationVerdict::open_outside;
    return NavigationVerdict::refuse;
}

}
