/*
 * Registers the desktop-wide key combination and sends its press through the tray's New Note
 * action, so both ways in share one path and one failure notice.
 */
#include "tray/global_shortcut.h"

#include "tray/tray_menu.h"

namespace pellora {

Status register_shortcuts(App app)
{
    return app.shell.register_global_shortcut({"new-note", "New Note", new_note_shortcut},
                                              [app](shell::KeyState state) { handle_new_note_shortcut(app, state); });
}

void handle_new_note_shortcut(App app, shell::KeyState state)
{
    if (state == shell::KeyState::pressed)
        notify_failure(app, handle_tray_menu_event(app, "new-note"));
}

}
