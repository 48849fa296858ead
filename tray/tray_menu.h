#pragma once

#include "windows/app.h"
#include "core/result.h"

#include <string_view>

namespace pellora {

[[nodiscard]] Status setup_tray(App app);

// What choosing a menu item does; unknown identifiers do nothing.
void handle_tray_menu_event(App app, std::string_view item_id);

}
