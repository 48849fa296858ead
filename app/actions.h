#pragma once

#include "windows/app.h"
#include "core/result.h"


namespace pellora {

// What a request from outside the program does (the command line, the launcher): "activate" brings
// the notes forward, "notes-folder" moves the notes into its folder, the other names do what the tray
// menu's items of the same names do, and an unknown name does nothing. The caller tells the requester
// how it went.
[[nodiscard]] Status handle_action(App app, const shell::ActionRequest& request);

}
