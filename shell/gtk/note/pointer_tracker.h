#pragma once

// Whether the pointer is over a note window, as its page is told: the first state at once, even
// outside, without waiting for the pointer to move; then each change, and never a repeated state.

#include "shell/gtk/glib/main_loop_source.h"
#include "shell/gtk/note/pointer_presence.h"

#include <gtk/gtk.h>

#include <functional>
#include <optional>

namespace pellora::shell::gtk {

class PointerTracker {
public:
    // `tell` hears each state the page has to be told. Found through the window by
    // start_pointer_tracker() for as long as it lives.
    PointerTracker(GtkWindow* window, std::function<void(bool inside)> tell);
    ~PointerTracker();
    PointerTracker(const PointerTracker&) = delete;
    PointerTracker& operator=(const PointerTracker&) = delete;

    // The pointer came or went, as the window reads its own crossings.
    void crossed(bool inside);
    // The first state, on the next pass of the main loop, unless one has been told by then.
    void start();
    // The last state told, if any: what a page that arrives now has to be told.
    [[nodiscard]] std::optional<bool> told() const { return m_presence.told(); }

private:

    GtkWindow* m_window;
    std::function<void(bool)> m_tell;
    PointerPresence m_presence;
    MainLoopSource m_first_report;
};

// Starts the window's tracker; a window without one (not a note window of ours) has nothing to start.
void start_pointer_tracker(GtkWindow* window);

}
