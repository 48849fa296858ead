#pragma once

// Serves the "pellora" scheme from the page content compiled into the executable.

#include <webkit2/webkit2.h>

namespace pellora::shell::gtk {

// Once per web context, before its first view loads.
void register_page_scheme(WebKitWebContext* context);

}
