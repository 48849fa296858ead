#pragma once

// Under Wayland an X11 key grab hears keys only while one of our windows has the focus. Where the
// desktop portal offers global shortcuts, it binds the combination for the program instead.

#include "shell/gtk/desktop/desktop_facilities.h"

#include <functional>
#include <memory>

namespace pellora::shell::gtk {

// What stands in when the portal cannot bind the shortcut.
using ShortcutFallback = std::function<Result<std::unique_ptr<GlobalShortcutGrab>>()>;

// Asks the portal to bind the shortcut and gives at once: the answer comes later. When the portal
// is missing or refuses, one line on standard error says what that means, and the fallback is taken.
[[nodiscard]] std::unique_ptr<GlobalShortcutGrab> bind_portal_shortcut(const GlobalShortcut& shortcut,
                                                                       ShortcutHandler handler,
                                                                       ShortcutFallback fallback);

}
