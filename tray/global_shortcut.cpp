#include "tray/global_shortcut.h"

#include "windows/note_windows.h"

namespace pellora {

Status register_shortcuts(App app)
{
    return app.shell.register_global_shortcut({"new-note", "New Note", new_note_shortcut},
                                              [app](shell::KeyState state) { handle_new_note_shortcut(app, state); });
}

void handle_new_note_shortcut(App app, shell::KeyState state)
{
    if (state == shell::KeyState::pressed)
        (void)create_note_from_app(app);
}

}
