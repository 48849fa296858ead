#include "shell/gtk/process/program_life.h"

#include "config/app_config.h"
#include "shell/gtk/page/page_save.h"
#include "shell/gtk/process/command_line.h"
#include "shell/program_actions.h"

#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <utility>

namespace pellora::shell::gtk {

namespace {

constexpr const char* instance_lock_name = "pellora.lock";

bool session_manager_runs()
{
    auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus)
        return false;
    const GVariantPtr answer(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.gnome.SessionManager"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr,
        nullptr));
    if (!answer)
        return false;
    gboolean owned = FALSE;
    g_variant_get(answer.get(), "(b)", &owned);
    return owned;
}

constexpr unsigned first_instance_deadline_seconds = 10;

// Runs in a signal handler: only async-signal-safe calls.
void give_up_waiting(int)
{
    constexpr const char line[] = "pellora: the running Pellora did not answer within 10 seconds\n";
    static_assert(first_instance_deadline_seconds == 10, "the line names the deadline");
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line, sizeof line - 1);
    ::_exit(1);
}

void give_up_on_silent_first_instance()
{
    std::signal(SIGALRM, give_up_waiting);
    ::alarm(first_instance_deadline_seconds);
}

std::filesystem::path cwd_of(GApplicationCommandLine* command_line)
{
    const gchar* cwd = g_application_command_line_get_cwd(command_line);
    return cwd ? std::filesystem::path(cwd) : std::filesystem::path();
}

void stop_giving_up()
{
    ::alarm(0);
    std::signal(SIGALRM, SIG_DFL);
}

// A Unix signal heard on the main loop for as long as its owner lives.
class UnixSignalSource {
public:
    UnixSignalSource(int signal, ProgramLife& life)
        : m_id(g_unix_signal_add(signal, +[](gpointer data) -> gboolean {
            static_cast<ProgramLife*>(data)->exit(0);
            return G_SOURCE_CONTINUE;
        }, &life))
    {
    }
    UnixSignalSource(const UnixSignalSource&) = delete;
    UnixSignalSource& operator=(const UnixSignalSource&) = delete;
    ~UnixSignalSource() { g_source_remove(m_id); }

private:
    guint m_id;
};

}

std::filesystem::path data_directory()
{
    return std::filesystem::path(g_get_user_data_dir()) / std::string(config::identifier());
}

ProgramLife::ProgramLife(Hooks hooks)
    : m_hooks(std::move(hooks))
    , m_application(GObjectPtr<GtkApplication>::adopt(
          gtk_application_new(std::string(config::identifier()).c_str(), G_APPLICATION_HANDLES_COMMAND_LINE)))
{
    m_connections.emplace_back(m_application.get(), "activate", G_CALLBACK(on_activate), this);
    m_connections.emplace_back(m_application.get(), "command-line", G_CALLBACK(on_command_line), this);
    // Exported on the session bus with the application, for the launcher; the command line runs its
    // options itself, to answer with how they went.
    std::vector<GActionEntry> entries;
    for (const auto& action : program_actions)
        entries.push_back({action.name.data(), on_action, nullptr, nullptr, nullptr, {}});
    g_action_map_add_action_entries(G_ACTION_MAP(m_application.get()), entries.data(),
                                    static_cast<gint>(entries.size()), this);
    // A client of the session manager hears the session end before it is told to quit, and holds
    // it off while the pages save. GTK warns on every start where no session manager runs.
    if (session_manager_runs()) {
        g_object_set(m_application.get(), "register-session", TRUE, nullptr);
        m_connections.emplace_back(m_application.get(), "query-end", G_CALLBACK(on_query_end), this);
    }
}

void ProgramLife::exit(int status)
{
    m_main_thread.post([this, status] { m_path.exit_requested(status); });
}

int ProgramLife::run(int argc, char** argv)
{
    GApplication* application = G_APPLICATION(m_application.get());
    // A second launch finds the first on the session bus, hands it the command line and returns
    // with the status the first gave once it has acted. Its calls wait in loops of their own, where
    // no signal source of ours runs: it keeps the default dispositions, so SIGINT and SIGTERM end it,
    // and a first instance that never answers is given up on.
    give_up_on_silent_first_instance();
    GError* raw_error = nullptr;
    const bool registered = g_application_register(application, nullptr, &raw_error);
    const GErrorPtr error(raw_error);
    if (!registered) {
        std::fprintf(stderr, "pellora: cannot register on the session bus: %s\n", error->message);
        return 1;
    }
    if (g_application_get_is_remote(application))
        return g_application_run(application, argc, argv);
    stop_giving_up();

    const UnixSignalSource interrupt(SIGINT, *this);
    const UnixSignalSource terminate(SIGTERM, *this);
    const UnixSignalSource hang_up(SIGHUP, *this);
    return m_path.exit_status(g_application_run(application, argc, argv));
}

void ProgramLife::start()
{
    // The program lives on without windows, through the tray and the shortcut.
    g_application_hold(G_APPLICATION(m_application.get()));
    const auto stop = [this](const std::string& reason) {
        std::fprintf(stderr, "start-up failed: %s\n", reason.c_str());
        m_path.exit_requested(1);
    };
    const auto data_dir = data_directory();
    // The store is never served unguarded: a lock that cannot be taken stops start-up.
    auto lock = InstanceLock::try_acquire(data_dir / instance_lock_name);
    if (!lock)
        return stop(lock.error());
    if (!*lock) {
        std::fprintf(stderr, "Pellora is already running for %s\n", data_dir.c_str());
        m_path.exit_requested(0);
        return;
    }
    m_instance_lock = std::move(*lock);
    if (auto started = m_hooks.start_up(); !started)
        return stop(started.error());
}

void ProgramLife::save_pages()
{
    // Once the main loop has nothing more urgent: GDK dispatches one event a turn, so key presses
    // already queued would otherwise reach their pages after the pages were asked to save. Typing
    // waits a moment before it is saved: every page saves what it holds first.
    m_pages_due.when_idle([this] { save_all_then(m_hooks.page_saves(), [this] { m_path.pages_saved(); }); });
}

void ProgramLife::hold_session_end_while_saving()
{
    GtkApplication* application = m_application.get();
    const guint cookie = gtk_application_inhibit(application, nullptr, GTK_APPLICATION_INHIBIT_LOGOUT, "Saving notes");
    save_all_then(m_hooks.page_saves(), [application, cookie] {
        if (cookie)
            gtk_application_uninhibit(application, cookie);
    });
}

void ProgramLife::quit()
{
    // A quit is answered when the launch's last reference goes.
    m_quit_launches.clear();
    g_application_quit(G_APPLICATION(m_application.get()));
}

Status ProgramLife::act(const ActionRequest& request, Requester requester)
{
    return m_actions ? m_actions(request, requester) : Status{};
}

void ProgramLife::on_activate(GApplication*, ProgramLife* self)
{
    self->m_path.activated();
}

int ProgramLife::on_command_line(GApplication*, GApplicationCommandLine* command_line, ProgramLife* self)
{
    gint argc = 0;
    const GStrvPtr argv(g_application_command_line_get_arguments(command_line, &argc));
    // A folder is named from where the launch ran.
    const auto parsed = parse_command_line({argv.get(), argv.get() + argc}, cwd_of(command_line));
    // The launched process has answered mistakes, --help and --version; another version may not have.
    if (!parsed) {
        g_application_command_line_printerr(command_line, "pellora: %s\n", parsed.error().c_str());
        return 2;
    }
    const auto answer = self->m_path.command_line(parsed->actions);
    if (answer.when_saved)
        self->m_quit_launches.push_back(GObjectPtr<GApplicationCommandLine>::share(command_line));
    if (!answer.error.empty())
        g_application_command_line_printerr(command_line, "pellora: %s\n", answer.error.c_str());
    return answer.status;
}

void ProgramLife::on_action(GSimpleAction* action, GVariant*, gpointer self)
{
    static_cast<ProgramLife*>(self)->m_path.action(g_action_get_name(G_ACTION(action)));
}

void ProgramLife::on_query_end(GtkApplication*, ProgramLife* self)
{
    self->m_path.session_ending();
}

}
