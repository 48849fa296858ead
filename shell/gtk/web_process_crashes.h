#pragma once

// Every note page lives in one shared web process. When it ends unexpectedly the pages are reloaded
// from the store; a process that keeps crashing is left alone rather than restarted forever.

#include <chrono>
#include <cstddef>
#include <deque>

namespace pellora::shell::gtk {

class WebProcessCrashes {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t limit = 3;
    static constexpr std::chrono::seconds window{60};

    // give_up for the crash that makes `limit` within `window`; every crash after it is ignored.
    enum class Answer { reload, give_up, ignore };
    [[nodiscard]] Answer record(Clock::time_point now);

private:
    std::deque<Clock::time_point> m_recent;
    bool m_given_up = false;
};

}
