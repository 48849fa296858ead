#include "shell/exit_path.h"

#include "shell/program_actions.h"

#include <algorithm>

namespace pellora::shell {

bool ExitPath::ensure_started()
{
    if (m_phase == Phase::before_start) {
        m_phase = Phase::running;
        // May ask for an exit, which leaves the phase behind.
        m_platform.start();
    }
    return m_phase == Phase::running;
}

void ExitPath::activated()
{
    // Start-up shows the notes itself; a later activation asks for them.
    const bool started_before = m_phase != Phase::before_start;
    if (ensure_started() && started_before)
        (void)m_platform.act(activate_action, Requester::launcher);
}

void ExitPath::action(std::string_view name)
{
    // Nobody waits for the status: the handler shows a failure itself.
    if (ensure_started())
        (void)m_platform.act(name, Requester::launcher);
}

ExitPath::LaunchAnswer ExitPath::command_line(const std::vector<ActionRequest>& actions)
{
    const bool quit = std::ranges::find(actions, quit_action, &ActionRequest::name) != actions.end();
    // Asked to quit, a program that was not running stays ended.
    if (quit && m_phase == Phase::before_start)
        return {};
    const bool started_before = m_phase != Phase::before_start;
    if (!ensure_started()) {
        // A start-up that failed has said why and ends the process with its own status.
        if (!started_before)
            return {1, {}, false};
        if (quit)
            return {0, {}, true};
        return {1, "Pellora is quitting", false};
    }
    // Start-up shows the notes itself; a later plain launch asks for them.
    auto asked = actions;
    if (asked.empty() && started_before)
        asked.emplace_back(activate_action);
    // The launch waits for each action and ends with the first failure, in its own words.
    LaunchAnswer answer;
    for (const auto& request : asked) {
        answer.when_saved = answer.when_saved || request.name == quit_action;
        if (auto done = m_platform.act(request, Requester::command_line); !done) {
            // The program was started for this action; it ends as the action did.
            if (!started_before)
                exit_requested(1);
            answer.status = 1;
            answer.error = done.error();
            return answer;
        }
    }
    return answer;
}

void ExitPath::exit_requested(int status)
{
    m_exit_asked = true;
    m_status = status;
    if (m_phase != Phase::before_start && m_phase != Phase::running)
        return;
    m_phase = Phase::saving;
    m_platform.save_pages();
}

void ExitPath::pages_saved()
{
    if (m_phase != Phase::saving)
        return;
    m_phase = Phase::quitting;
    m_platform.quit();
}

void ExitPath::session_ending()
{
    m_platform.hold_session_end_while_saving();
}

}
