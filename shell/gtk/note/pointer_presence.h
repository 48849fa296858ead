#pragma once

#include <optional>

namespace pellora::shell::gtk {

// What a note window's page has been told about the pointer. The first state is always told, even
// "outside", so the page starts from a known state; after that only changes are, so repeated
// crossing events do not run a script each time.
class PointerPresence {
public:
    // True when this state has to reach the page.
    [[nodiscard]] bool update(bool inside);
    // The last state told, if any.
    [[nodiscard]] std::optional<bool> told() const { return m_inside; }

private:
    std::optional<bool> m_inside;
};

}
