#pragma once

// Every note page lives in one shared web process. When it ends unexpectedly the pages are reloaded
// from the store; a process that keeps crashing is left alone until it has been quiet a while.

#include <chrono>
#include <cstddef>
#include <deque>

namespace pellora::shell {

class WebProcessCrashes {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t limit = 3;

    // Crashes count together within `window`, which is also how long pages stay unloaded after the
    // last crash once reloading has stopped.
    explicit WebProcessCrashes(Clock::duration window = std::chrono::minutes(1)) : m_window(window) {}

    // give_up for a crash that makes `limit` within the window.
    enum class Answer { reload, give_up };
    [[nodiscard]] Answer record(Clock::time_point now);
    // Whether a page may load now: always, but after giving up only once a window has passed
    // without a crash.
    [[nodiscard]] bool pages_may_load(Clock::time_point now) const;

private:
    Clock::duration m_window;
    std::deque<Clock::time_point> m_recent;
};

}
