#pragma once

#include <optional>

namespace pellora::native {

// What the page has been told about the pointer. The first state is always told, even "outside",
// so the page starts from a known state; after that only changes are, so repeated crossing events
// do not run a script each time.
class PointerPresence {
public:
    // True when this state has to reach the page.
    [[nodiscard]] bool update(bool inside);
    // The last state told, if any.
    [[nodiscard]] std::optional<bool> told() const { return m_inside; }

private:
    std::optional<bool> m_inside;
};

// The one-line script that puts "is-native-pointer-inside" on the page's root element or takes it off.
[[nodiscard]] const char* pointer_presence_script(bool inside);

}
