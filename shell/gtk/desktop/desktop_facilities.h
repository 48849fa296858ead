#pragma once

// The desktop services behind the shell's notification, tray and shortcut operations. The GTK
// application owns what these give back for as long as it runs. All run on the main thread.

#include "shell/shell.h"

#include <memory>
#include <string_view>

namespace pellora::shell::gtk {

// A desktop notification through org.freedesktop.Notifications, sent without waiting for the server:
// succeeds once sent; a server that refuses it or does not answer within 5 s is reported on
// standard error.
[[nodiscard]] Status show_desktop_notification(const Notification& notification);

// A StatusNotifierItem with its dbusmenu; registers again whenever a tray host (the watcher) appears.
class StatusNotifierTray {
public:
    virtual ~StatusNotifierTray() = default;
};
[[nodiscard]] Result<std::unique_ptr<StatusNotifierTray>> create_status_notifier_tray(TrayIcon tray);

// A global shortcut held until destroyed; the handler hears both key states. In a Wayland session
// the desktop portal binds it where it can; otherwise, and as the fallback, an X11 key grab.
class GlobalShortcutGrab {
public:
    virtual ~GlobalShortcutGrab() = default;
};
[[nodiscard]] Result<std::unique_ptr<GlobalShortcutGrab>> grab_global_shortcut(const GlobalShortcut& shortcut,
                                                                              ShortcutHandler handler);

}
