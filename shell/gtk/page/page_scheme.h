#pragma once

// Serves the "pellora" scheme from the page content compiled into the executable.

#include "core/result.h"

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <utility>

namespace pellora::shell::gtk {

// Once per web context, before its first view loads.
void register_page_scheme(WebKitWebContext* context);

// A file of the embedded page, such as "/index.html"; nothing when the build has none.
[[nodiscard]] std::optional<std::string> page_file(const char* path);

// A file that the page's build wrote for the program beside the page, such as "/card_look.json",
// parsed; nothing, with a warning that ends with what goes without it, when the build wrote none or
// it does not parse.
template <class Value>
[[nodiscard]] std::optional<Value> read_page_build_file(const char* path, Result<Value> (*parse)(const std::string&),
                                                        const char* without)
{
    auto file = page_file(path);
    if (!file) {
        g_warning("the page's build wrote no %s: %s", path, without);
        return std::nullopt;
    }
    auto parsed = parse(*file);
    if (!parsed) {
        g_warning("%s: %s", parsed.error().c_str(), without);
        return std::nullopt;
    }
    return std::move(*parsed);
}

// Tells the builds of the embedded page (and of the program) apart, and the web engines that draw
// it: the asset names in index.html carry the hash of their content.
[[nodiscard]] std::string page_build();

}
