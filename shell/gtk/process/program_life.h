#pragma once

// The program's life on the desktop: the GtkApplication that makes it one process per session, the
// store's lock, a second launch handing its command line over, the signals and the session's end
// that end it, and the launcher's actions. When each starts, acts or ends is decided by ExitPath,
// which explains the phases; this carries it out.

#include "shell/gtk/glib/gobject.h"
#include "shell/gtk/glib/main_loop_source.h"
#include "shell/gtk/glib/main_thread.h"
#include "shell/gtk/page/page_save.h"
#include "shell/exit_path.h"
#include "shell/gtk/process/instance_lock.h"
#include "shell/shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace pellora::shell::gtk {

// $XDG_DATA_HOME, or ~/.local/share when it is unset, joined with the program's identifier.
[[nodiscard]] std::filesystem::path data_directory();

class ProgramLife final : private ExitPath::Platform {
public:
    struct Hooks {
        // Runs once the store's lock is held; a failure stops start-up with its text.
        std::function<Status()> start_up;
        // A request to each page, live or coming back, to save before the program ends.
        std::function<std::vector<SaveRequest>()> page_saves;
    };

    // GTK must be initialised.
    explicit ProgramLife(Hooks hooks);
    ProgramLife(const ProgramLife&) = delete;
    ProgramLife& operator=(const ProgramLife&) = delete;

    [[nodiscard]] GtkApplication* application() const { return m_application.get(); }
    void set_action_handler(ActionHandler handler) { m_actions = std::move(handler); }
    // From any thread.
    void exit(int status);
    // Gives the process's exit status.
    int run(int argc, char** argv);

private:
    void start() override;
    void save_pages() override;
    void hold_session_end_while_saving() override;
    void quit() override;
    Status act(const ActionRequest& request, Requester requester) override;

    static void on_activate(GApplication*, ProgramLife* self);
    static int on_command_line(GApplication*, GApplicationCommandLine* command_line, ProgramLife* self);
    static void on_action(GSimpleAction* action, GVariant*, gpointer self);
    static void on_query_end(GtkApplication*, ProgramLife* self);

    Hooks m_hooks;
    ActionHandler m_actions;
    MainThread m_main_thread;
    GObjectPtr<GtkApplication> m_application;
    std::vector<SignalConnection> m_connections;
    // Main thread only.
    ExitPath m_path{*this};
    std::optional<InstanceLock> m_instance_lock;
    // The pages' save at an exit, once the input already queued has gone to them.
    MainLoopSource m_pages_due;
    // The launches that asked to quit, answered once every page has saved.
    std::vector<GObjectPtr<GApplicationCommandLine>> m_quit_launches;
};

}
