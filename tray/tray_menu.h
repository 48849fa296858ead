#pragma once

#include "windows/app.h"
#include "core/result.h"

#include <string_view>

namespace pellora {

[[nodiscard]] Status setup_tray(App app);

// What choosing a menu item does; unknown identifiers do nothing.
[[nodiscard]] Status handle_tray_menu_event(App app, std::string_view item_id);

// Shows why an action failed as a desktop notification, for the ways in that have nobody to answer:
// the tray, the shortcut, the launcher. Standard error has it when no notification can be shown.
void notify_failure(App app, const Status& done);

}
