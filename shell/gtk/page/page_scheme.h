#pragma once

// Serves the "pellora" scheme from the page content compiled into the executable.

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace pellora::shell::gtk {

// Once per web context, before its first view loads.
void register_page_scheme(WebKitWebContext* context);

// A file of the embedded page, such as "/index.html"; nothing when the build has none.
[[nodiscard]] std::optional<std::string> page_file(const char* path);

// Tells the builds of the embedded page (and of the program) apart, and the web engines that draw
// it: the asset names in index.html carry the hash of their content.
[[nodiscard]] std::string page_build();

}
