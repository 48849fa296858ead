/*
 * Plays scripted events into an ExitPath and compares what it asks of its platform, in order, with
 * the expected words. The recording platform logs each request and sometimes calls back into the
 * path while the path is still calling it, as a failed start-up or a quit action does. After the
 * last step of a case, the log, the phase and the exit status are compared. Answers to command
 * lines are compared at once, within their step.
 */
#include "shell/exit_path.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace pellora::shell {
namespace {

using Phase = ExitPath::Phase;
using Answer = ExitPath::LaunchAnswer;

// Records what the path asks of the program, as words; start-up and actions fail when told to.
class RecordingPlatform final : public ExitPath::Platform {
public:
    // The path takes the platform in its constructor, so this pointer can only be set afterwards.
    // It has to be set before the first event, because start and act call through it.
    ExitPath* path = nullptr;
    bool start_fails = false;
    std::set<std::string, std::less<>> failing_actions;
    std::vector<std::string> asked;

    // Start-up returns nothing; a failure is told by asking for an exit with status 1 from inside
    // the call. The word is logged first, so the log reads "start" and then "save".
    void start() override
    {
        asked.emplace_back("start");
        if (start_fails)
            path->exit_requested(1);
    }
    void save_pages() override { asked.emplace_back("save"); }
    void hold_session_end_while_saving() override { asked.emplace_back("hold session end while saving"); }
    void quit() override { asked.emplace_back("quit"); }
    // The requester goes into the logged word, which lets a case tell a launcher's action from a
    // command line's. A failing action returns before the quit check. For "quit" the exit is asked
    // for before this returns, so "save" follows directly after "quit (command line)" in the log.
    Status act(const ActionRequest& request, Requester requester) override
    {
        asked.push_back(request.name + (requester == Requester::launcher ? " (launcher)" : " (command line)"));
        if (failing_actions.contains(request.name))
            return fail("cannot write notes.json");
        // The running program's quit action asks for the exit, as the core's does.
        if (request.name == "quit")
            path->exit_requested(0);
        return {};
    }
};

// One event; for a command line, the answer it must give.
struct Step {
    // The signal event is an exit request with status 0, and exit_with_1 is the same request with
    // status 1.
    enum class Event { activated, action, command_line, signal, exit_with_1, pages_saved, session_ending } event;
    // An action event uses only the first entry and only its name, so such a step needs at least
    // one entry here.
    std::vector<ActionRequest> arguments = {};
    // The three parts are the launch's exit status, its message, and whether the answer waits
    // until the pages have saved.
    Answer answer = {};
};
using E = Step::Event;

Step launch(std::vector<ActionRequest> actions, Answer answer = {})
{
    return {E::command_line, std::move(actions), std::move(answer)};
}

// The rules behind the table: the start is asked for at most once, however many launches or
// activations follow. The first exit request asks for one save, and the quit comes only after the
// pages report back. Further exit requests or a repeated report ask for nothing more.
TEST(ExitPath, StartsOnceSavesOnceAndAnswersEveryLaunch)
{
    struct Case {
        const char* what;
        bool start_fails;
        std::vector<Step> steps;
        // The complete log, so an extra request fails a case just as a missing one does.
        std::vector<std::string> asked;
        Phase phase;
        int status;  // with the loop's own status 7
    };
    // Take the failing option that started the program. The log gets "start" and "failing (command
    // line)", show-all is not reached, the launch is answered with 1, and the path asks for a
    // save. No pages_saved step follows, so the case ends in the saving phase. The same option
    // sent to a program already running gets the same answer but leaves it running. A later exit
    // request during the save can still change the status, from 0 to 1 in its case, without a
    // second save.
    for (const Case& c : {
             Case{"a plain start, then a plain launch asks for the notes",
                  false,
                  {{E::activated}, launch({})},
                  {"start", "activate (command line)"},
                  Phase::running,
                  7},
             Case{"activation starts; a later one asks for the notes",
                  false,
                  {{E::activated}, {E::activated}},
                  {"start", "activate (launcher)"},
                  Phase::running,
                  7},
             Case{"an option starts the program and runs",
                  false,
                  {launch({"new-note", "show-all"})},
                  {"start", "new-note (command line)", "show-all (command line)"},
                  Phase::running,
                  7},
             Case{"a launcher's action starts the program first",
                  false,
                  {{E::action, {"hide-all"}}},
                  {"start", "hide-all (launcher)"},
                  Phase::running,
                  7},
             Case{"--quit with nothing running starts nothing",
                  false,
                  {launch({"quit"})},
                  {},
                  Phase::before_start,
                  7},
             Case{"--quit is answered once the pages have saved, and the program ends with 0",
                  false,
                  {{E::activated}, launch({"quit"}, {0, {}, true}), {E::pages_saved}},
                  {"start", "quit (command line)", "save", "quit"},
                  Phase::quitting,
                  0},
             Case{"a signal saves the pages, then quits",
                  false,
                  {{E::activated}, {E::signal}, {E::pages_saved}},
                  {"start", "save", "quit"},
                  Phase::quitting,
                  0},
             Case{"a quit while saving saves no second round",
                  false,
                  {{E::activated}, {E::signal}, {E::signal}, launch({"quit"}, {0, {}, true}), {E::pages_saved},
                   {E::pages_saved}},
                  {"start", "save", "quit"},
                  Phase::quitting,
                  0},
             Case{"a later exit while saving only changes the status",
                  false,
                  {{E::activated}, {E::signal}, {E::exit_with_1}, {E::pages_saved}},
                  {"start", "save", "quit"},
                  Phase::quitting,
                  1},
             Case{"while saving, a launch or an action is refused",
                  false,
                  {{E::activated}, {E::signal}, launch({"new-note"}, {1, "Pellora is quitting", false}),
                   launch({}, {1, "Pellora is quitting", false}), {E::action, {"show-all"}},
                   {E::activated}},
                  {"start", "save"},
                  Phase::saving,
                  0},
             Case{"a failed start-up ends with 1 and answers its launch with 1",
                  true,
                  {launch({"new-note"}, {1, {}, false}), {E::pages_saved}},
                  {"start", "save", "quit"},
                  Phase::quitting,
                  1},
             Case{"a failed start-up by activation ends with 1",
                  true,
                  {{E::activated}, {E::pages_saved}},
                  {"start", "save", "quit"},
                  Phase::quitting,
                  1},
             Case{"a failing option that started the program ends it with 1",
                  false,
                  {launch({"failing", "show-all"}, {1, "cannot write notes.json", false})},
                  {"start", "failing (command line)", "save"},
                  Phase::saving,
                  1},
             Case{"a failing option of a running program leaves it running",
                  false,
                  {{E::activated}, launch({"failing"}, {1, "cannot write notes.json", false})},
                  {"start", "failing (command line)"},
                  Phase::running,
                  7},
             Case{"the session's end waits for a save in any phase and ends nothing",
                  false,
                  {{E::session_ending}, {E::activated}, {E::session_ending}, {E::signal}, {E::session_ending}},
                  {"hold session end while saving", "start", "hold session end while saving", "save",
                   "hold session end while saving"},
                  Phase::saving,
                  0},
         }) {
        // Each case gets a fresh pair, so no phase or log carries over. The platform is declared
        // first and so outlives the path that refers to it.
        RecordingPlatform platform;
        ExitPath path(platform);
        platform.path = &path;
        platform.start_fails = c.start_fails;
        platform.failing_actions = {"failing"};
        for (const Step& step : c.steps) {
            switch (step.event) {
            case E::activated: path.activated(); break;
            case E::action: path.action(step.arguments.front().name); break;
            // Compared before the next step runs: a quit is answered as waiting while the save is
            // still open, and a launch during the save is refused with 1.
            case E::command_line: EXPECT_EQ(path.command_line(step.arguments), step.answer) << c.what; break;
            case E::signal: path.exit_requested(0); break;
            case E::exit_with_1: path.exit_requested(1); break;
            case E::pages_saved: path.pages_saved(); break;
            case E::session_ending: path.session_ending(); break;
            }
        }
        EXPECT_EQ(platform.asked, c.asked) << c.what;
        EXPECT_EQ(path.phase(), c.phase) << c.what;
        // The 7 comes back only where no exit was requested, as in the running cases or a quit
        // with nothing started. Otherwise the status given with the exit request wins.
        EXPECT_EQ(path.exit_status(7), c.status) << c.what;
    }
}

}
}
