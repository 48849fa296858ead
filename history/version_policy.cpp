#include "history/version_policy.h"

namespace pellora::history {

VersionPolicy::VersionPolicy(std::chrono::milliseconds editing_interval)
    : m_editing_interval(editing_interval)
{
}

bool VersionPolicy::makes_version(const std::optional<LastVersion>& last, Reason reason, const NoteState& state,
                                  std::int64_t now_ms) const
{
    if (!last)
        return true;
    if (last->state == state)
        return false;
    // A clock set back counts as a new interval rather than silencing the history until it catches up.
    const auto since = now_ms - last->time_ms;
    return reason != Reason::editing || since >= m_editing_interval.count() || since < 0;
}

}
