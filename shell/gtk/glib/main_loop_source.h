#pragma once

// The one owner of GLib timeouts and idle calls: a call scheduled on the main loop that is removed
// when its owner goes, so it never runs on a dead receiver, and that runs once.

#include <glib.h>

#include <chrono>
#include <functional>

namespace pellora::shell::gtk {

class MainLoopSource {
public:
    MainLoopSource() = default;
    MainLoopSource(const MainLoopSource&) = delete;
    MainLoopSource& operator=(const MainLoopSource&) = delete;
    ~MainLoopSource() { cancel(); }

    // Each replaces the call scheduled before, if any.
    void after(std::chrono::milliseconds delay, std::function<void()> call);
    // Whole seconds, woken together with the system's other timers: for what need not be exact.
    void after_about(std::chrono::seconds delay, std::function<void()> call);
    // Once the main loop has nothing more urgent to do.
    void when_idle(std::function<void()> call);

    void cancel();
    [[nodiscard]] bool scheduled() const { return m_id != 0; }

private:
    struct Pending;
    void attach(GSource* source, std::function<void()> call);

    guint m_id = 0;
};

}
