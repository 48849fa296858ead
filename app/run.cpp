#include "app/startup.h"

#include "app/actions.h"
#include "app/commands.h"
#include "config/app_config.h"
#include "tray/tray_menu.h"

#include <iostream>

namespace pellora {

int run(int argc, char** argv)
{
    if (auto answered = shell::answer_command_line(argc, argv))
        return *answered;
    auto created = shell::create_application();
    if (!created) {
        std::cerr << "running the application failed: " << created.error() << '\n';
        return 1;
    }
    // The reminder thread is never joined and reaches the shell, the state and the journal until the
    // process ends, so none is ever destroyed.
    shell::Application& application = *created->release();
    AppState& state = *new AppState;
    auto& journal = *new history::NoteJournal(
        system_clock(), config::milliseconds_from_environment("PELLORA_VERSION_INTERVAL_MS",
                                                              history::standard_version_interval));
    const App app{application, state, system_clock(), journal};

    application.set_command_handler(
        [app](std::string_view name, const nlohmann::json& args) { return dispatch_command(app, name, args); });
    application.set_startup_hook([app](shell::Shell&) { return start_up(app); });
    application.set_action_handler([app](const shell::ActionRequest& request, shell::Requester requester) {
        auto done = handle_action(app, request);
        // A command line prints the failure and ends with it; nobody would hear the launcher's.
        if (requester == shell::Requester::launcher)
            notify_failure(app, done);
        return done;
    });
    return application.run_event_loop(argc, argv);
}

}
