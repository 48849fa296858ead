#pragma once

// The life of the web engine that draws the note pages, without the engine: what happens when a page
// is wanted or let go, when the shared web process ends, and when timers run out. The engine's owner
// feeds it these events and carries out the decisions it gives, in order.
//
// The terms:
// - cold: no engine. A start that nobody touches runs none; the first page wanted creates it.
// - warm: the engine runs and pages may be live.
// - standby: the next page, loaded ahead of need beside a running page, so that it joins its window
//   at once. It also keeps the web process while no page is live. It goes with the process.
// - cool-down: no page is live; after warm_process_seconds the engine ends and gives its memory back
//   (the figures are in bench/startup_memory.py and bench/README.md).
// - recovering: the web process ended under live pages; after recovery_delay every page it took loads
//   again from the store, unless it has crashed too often lately (WebProcessCrashes).

#include "shell/web_process_crashes.h"

#include <chrono>
#include <string>
#include <vector>

namespace pellora::shell {

class WebEngineLife {
public:
    enum class Engine { cold, warm, cooling_down };
    enum class Standby { none, ready, ended };
    enum class Ending { crashed, exceeded_memory_limit };

    enum class Decision {
        create_engine,
        stop_cool_down,
        drop_standby,
        // The page wanted is the standby's: its view is handed over.
        hand_over_standby,
        // A new view of the page wanted, joining the running web process when there is one.
        make_view,
        // make the standby once the main loop is idle: standby_due follows
        schedule_standby,
        make_standby,
        // cool_down_expired follows unless stopped
        start_cool_down,
        // The engine ends with its views and context; what it freed goes back to the system.
        end_engine,
        // recovery_due follows
        schedule_recovery,
        // Every page that ended loads again, or shows that it cannot; page_released follows.
        reload_ended_pages,
    };
    struct Decisions {
        std::vector<Decision> steps;
        // A line for standard error, newline included; empty for none.
        std::string report;
        bool operator==(const Decisions&) const = default;
    };

    static constexpr std::chrono::seconds warm_process_seconds{45};
    // Until someone has used a note nobody waits for a page: the pages run only to be photographed.
    static constexpr std::chrono::seconds untouched_warm_process_seconds{1};
    // Long enough for every view of the ended process to report it.
    static constexpr std::chrono::milliseconds recovery_delay{200};

    explicit WebEngineLife(WebProcessCrashes::Clock::duration crash_window) : m_crashes(crash_window) {}

    // A window wants a live view of the page at that address.
    [[nodiscard]] Decisions page_wanted(const std::string& page_uri);
    // The idle moment for the standby has come; `page_running` says whether a live page's process runs.
    [[nodiscard]] Decisions standby_due(bool page_running);
    // The standby's process ended while it waited; it is never handed to a window.
    void standby_ended();
    // A live page has gone; `page_live` says whether any page is still live.
    [[nodiscard]] Decisions page_released(bool page_live);
    [[nodiscard]] Decisions cool_down_expired();
    // The web process behind the live pages ended; every live view reports it.
    [[nodiscard]] Decisions web_process_ended(Ending ending);
    [[nodiscard]] Decisions recovery_due(WebProcessCrashes::Clock::time_point now);

    [[nodiscard]] bool pages_may_load(WebProcessCrashes::Clock::time_point now) const
    {
        return m_crashes.pages_may_load(now);
    }
    [[nodiscard]] Engine engine() const { return m_engine; }
    [[nodiscard]] Standby standby() const { return m_standby; }
    [[nodiscard]] bool standby_scheduled() const { return m_standby_scheduled; }
    [[nodiscard]] bool recovering() const { return m_recovering; }
    // The page the standby loads: the one last wanted.
    [[nodiscard]] const std::string& standby_uri() const { return m_standby_uri; }

private:
    void drop_standby(Decisions& decisions);

    Engine m_engine = Engine::cold;
    Standby m_standby = Standby::none;
    bool m_standby_scheduled = false;
    std::string m_standby_uri;
    bool m_recovering = false;
    Ending m_ending = Ending::crashed;
    WebProcessCrashes m_crashes;
};

}
