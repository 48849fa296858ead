/*
 * Decides when the web engine starts, cools down and ends, when a standby page is made, and how
 * the end of a web process is answered. It carries out nothing itself: methods update the state
 * and return the steps for the caller, and a step that schedules something is followed up by a
 * later call such as standby_due or recovery_due.
 */
#include "shell/web_engine_life.h"

#include <string>
#include <utility>

namespace pellora::shell {

using Decision = WebEngineLife::Decision;

WebEngineLife::Decisions WebEngineLife::page_wanted(const std::string& page_uri)
{
    Decisions decisions;
    if (m_engine == Engine::cooling_down)
        decisions.steps.push_back(Decision::stop_cool_down);
    if (m_engine == Engine::cold)
        decisions.steps.push_back(Decision::create_engine);
    m_engine = Engine::warm;
    // An ended standby is dropped before the comparison below, so it cannot be handed over.
    if (m_standby == Standby::ended)
        drop_standby(decisions);
    if (m_standby == Standby::ready && m_standby_uri == page_uri) {
        m_standby = Standby::none;
        decisions.steps.push_back(Decision::hand_over_standby);
    } else {
        decisions.steps.push_back(Decision::make_view);
    }
    // The next page is made while nobody waits for it.
    if (!std::exchange(m_standby_scheduled, true))
        decisions.steps.push_back(Decision::schedule_standby);
    m_standby_uri = page_uri;
    return decisions;
}

WebEngineLife::Decisions WebEngineLife::standby_due(bool page_running)
{
    // Cleared even when no standby gets made, or page_wanted could never schedule one again.
    m_standby_scheduled = false;
    Decisions decisions;
    if (m_standby == Standby::ended)
        drop_standby(decisions);
    // Only beside a running page: a standby of its own would start a second web process.
    if (m_standby == Standby::none && m_engine != Engine::cold && page_running) {
        m_standby = Standby::ready;
        decisions.steps.push_back(Decision::make_standby);
    }
    return decisions;
}

void WebEngineLife::standby_ended()
{
    // Only marked, as no steps can be returned from here; a later call that drops the standby adds
    // the step.
    if (m_standby == Standby::ready)
        m_standby = Standby::ended;
}

WebEngineLife::Decisions WebEngineLife::page_released(bool page_live)
{
    // While already cooling down, another release does not start the cool-down afresh.
    if (m_engine != Engine::warm || page_live)
        return {};
    m_engine = Engine::cooling_down;
    return {{Decision::start_cool_down}, {}};
}

WebEngineLife::Decisions WebEngineLife::cool_down_expired()
{
    Decisions decisions;
    // A cool-down that expires after page_wanted made the engine warm again changes nothing.
    if (m_engine != Engine::cooling_down)
        return decisions;
    drop_standby(decisions);
    m_engine = Engine::cold;
    decisions.steps.push_back(Decision::end_engine);
    return decisions;
}

WebEngineLife::Decisions WebEngineLife::web_process_ended(Ending ending)
{
    // The standby went with the process; the first page loaded again starts the next.
    Decisions decisions;
    drop_standby(decisions);
    // Every view of the shared process reports its end; they are answered together, once.
    if (!std::exchange(m_recovering, true)) {
        // The first report's reason is kept: if three views report, one recovery is scheduled and
        // the other two reasons are ignored.
        m_ending = ending;
        decisions.steps.push_back(Decision::schedule_recovery);
    }
    return decisions;
}

WebEngineLife::Decisions WebEngineLife::recovery_due(WebProcessCrashes::Clock::time_point now)
{
    // Clearing the flag lets the next ending schedule a recovery of its own.
    if (!std::exchange(m_recovering, false))
        return {};
    const std::string what = m_ending == Ending::exceeded_memory_limit ? "exceeded its memory limit" : "crashed";
    // One recovery counts once however many views reported, and memory-limit endings count like
    // crashes. The answer picks the wording only; the step returned is the same.
    const std::string report =
        m_crashes.record(now) == WebProcessCrashes::Answer::reload
            ? "the web process of the notes " + what + "; every note is reloaded from the store\n"
            : "the web process of the notes " + what + " " + std::to_string(WebProcessCrashes::limit) +
                  " times within a minute; notes load again only when used after a minute without a crash\n";
    return {{Decision::reload_ended_pages}, report};
}

void WebEngineLife::drop_standby(Decisions& decisions)
{
    // Adds the step for a ready or an ended standby and none when there is none, so calling it
    // twice drops once.
    if (std::exchange(m_standby, Standby::none) != Standby::none)
        decisions.steps.push_back(Decision::drop_standby);
}

}
