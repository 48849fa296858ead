#include "shell/web_process_crashes.h"

namespace pellora::shell {

WebProcessCrashes::Answer WebProcessCrashes::record(Clock::time_point now)
{
    while (!m_recent.empty() && now - m_recent.front() >= m_window)
        m_recent.pop_front();
    m_recent.push_back(now);
    return m_recent.size() >= limit ? Answer::give_up : Answer::reload;
}

bool WebProcessCrashes::pages_may_load(Clock::time_point now) const
{
    // Only the crash that gave up, or one after it, leaves `limit` crashes kept.
    return m_recent.size() < limit || now - m_recent.back() >= m_window;
}

}
