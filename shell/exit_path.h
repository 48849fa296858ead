#pragma once

// How the program starts and ends, without the toolkit: who may ask it to act or to end, and what
// it answers while it starts, runs, saves and quits. The program's side carries out what it is told
// through Platform.
//
// The phases:
// - before start: nothing has launched the program yet; the first launch starts it.
// - running: started, and no exit asked for; launches and actions are carried out.
// - saving: an exit was asked for (a signal, the tray's Quit, `--quit`, a failed start-up); every page
//   saves what it holds, waiting at most page_save_deadline for each. Only one round of saving runs:
//   a later request only changes the exit status. Launches are refused as "Pellora is quitting".
// - quitting: the pages have saved; the launches that asked to quit are answered and the loop ends.

#include "core/result.h"
#include "shell/shell.h"

#include <string>
#include <string_view>
#include <vector>

namespace pellora::shell {

class ExitPath {
public:
    enum class Phase { before_start, running, saving, quitting };

    class Platform {
    public:
        virtual ~Platform() = default;
        // Takes the store's lock and starts the program; asks for an exit when that fails.
        virtual void start() = 0;
        // Every live page saves what it holds; pages_saved() follows.
        virtual void save_pages() = 0;
        // The end of the session waits while every page saves; it does not end the program.
        virtual void hold_session_end_while_saving() = 0;
        // Answers the launches that asked to quit and ends the main loop.
        virtual void quit() = 0;
        [[nodiscard]] virtual Status act(const ActionRequest& request, Requester requester) = 0;
    };

    // How a launch that handed over its command line is answered.
    struct LaunchAnswer {
        int status = 0;
        // Printed on the launch's standard error after "pellora: "; empty for none.
        std::string error;
        // The launch asked to quit: it is answered once the pages have saved.
        bool when_saved = false;
        bool operator==(const LaunchAnswer&) const = default;
    };

    explicit ExitPath(Platform& platform) : m_platform(platform) {}

    // The program is launched plainly (a desktop's activation) or given a launcher's action.
    void activated();
    void action(std::string_view name);
    // A launch's command line, its options read into the actions they ask for.
    [[nodiscard]] LaunchAnswer command_line(const std::vector<ActionRequest>& actions);
    // SIGINT, SIGTERM, SIGHUP, the tray's Quit, a quit action, a failed start-up.
    void exit_requested(int status);
    void pages_saved();
    // The session manager asks whether the session may end.
    void session_ending();

    [[nodiscard]] Phase phase() const { return m_phase; }
    // The process's status once the loop has ended with `loop_status`.
    [[nodiscard]] int exit_status(int loop_status) const { return m_exit_asked ? m_status : loop_status; }

private:
    // Starts the program unless it has started; gives whether it runs and no exit was asked for.
    bool ensure_started();

    Platform& m_platform;
    Phase m_phase = Phase::before_start;
    bool m_exit_asked = false;
    int m_status = 0;
};

}
