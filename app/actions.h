#pragma once

#include "windows/app.h"
#include "core/result.h"

#include <string_view>

namespace pellora {

// What a request from outside the program does (the command line, the launcher): "activate" brings
// the notes forward, the other names do what the tray menu's items of the same names do, and an
// unknown name does nothing. The caller tells the requester how it went.
[[nodiscard]] Status handle_action(App app, std::string_view action);

}
