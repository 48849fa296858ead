#pragma once

// A note window as the rooms above the shell hold it (shell::Window): found by its label, each
// operation carried out on the main thread, where the window may have been closed since.

#include "shell/shell.h"

#include <string>

namespace pellora::shell::gtk {

class GtkShell;

// The shell outlives every proxy it hands out.
[[nodiscard]] WindowPtr window_proxy(GtkShell& shell, std::string label);

}
