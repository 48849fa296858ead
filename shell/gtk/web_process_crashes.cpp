/*
 * Keeps a sliding window of crash times and answers reload until too many gather, then stays given
 * up.
 */
#include "shell/gtk/web_process_crashes.h"

namespace pellora::shell::gtk {

WebProcessCrashes::Answer WebProcessCrashes::record(Clock::time_point now)
{
    if (m_given_up)
        return Answer::ignore;
    // Crashes at 0, 30 and 60 seconds still reload: the first expires at exactly 60, leaving two.
    while (!m_recent.empty() && now - m_recent.front() >= window)
        m_recent.pop_front();
    m_recent.push_back(now);
    m_given_up = m_recent.size() >= limit;
    return m_given_up ? Answer::give_up : Answer::reload;
}

}
