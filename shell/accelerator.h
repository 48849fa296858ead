#pragma once

// Key combinations written as text ("CommandOrControl+Shift+N"), read without any toolkit so that
// the X11 grab and the tray menu agree on what a combination means.

#include "core/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace pellora::shell {

// In the order in which combinations are written out.
enum class Modifier { control, alt, shift, super };

struct Accelerator {
    std::vector<Modifier> modifiers;  // each at most once, in enum order
    // The key as X11 and GDK name it: "N", "F5", "space", "Return", "Page_Up".
    std::string key;

    bool operator==(const Accelerator&) const = default;
};

// Names are case-insensitive; "CommandOrControl" is Control on this platform. Fails with
// `Unknown modifier "X" in "..."`, `Unknown key "X" in "..."` or `No key in "..."`.
[[nodiscard]] Result<Accelerator> parse_accelerator(std::string_view text);

// "Control", "Alt", "Shift" or "Super": the names the tray menu's shortcut property uses.
[[nodiscard]] std::string_view modifier_name(Modifier modifier);

// "Control+Shift+N", for messages.
[[nodiscard]] std::string describe(const Accelerator& accelerator);

// "CTRL+SHIFT+n": the trigger as the desktop portal's shortcuts are written (modifiers CTRL, ALT,
// SHIFT and LOGO, the key by its keysym name, a letter in lower case).
[[nodiscard]] std::string portal_trigger(const Accelerator& accelerator);

}
