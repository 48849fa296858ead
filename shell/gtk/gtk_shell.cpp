#include "shell/gtk/gtk_shell.h"

#include "config/app_config.h"
#include "shell/gtk/process/command_line.h"
#include "shell/gtk/page/page_calls.h"
#include "shell/gtk/page/page_save.h"
#include "shell/gtk/page/page_scheme.h"

#include <glib-unix.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>

namespace pellora::shell::gtk {

namespace {

constexpr const char* instance_lock_name = "pellora.lock";

// A window found by label. Every operation is carried out on the main thread; the window may have
// been closed since it was found.
class WindowProxy final : public Window {
public:
    WindowProxy(GtkShell& shell, std::string label) : m_shell(shell), m_label(std::move(label)) {}

    std::string label() const override { return m_label; }
    Status show() override { return m_shell.with_window(m_label, [](NoteWindow& window) { return window.show(); }); }
    Status hide() override { return m_shell.with_window(m_label, [](NoteWindow& window) { return window.hide(); }); }
    Status set_always_on_top(bool on) override
    {
        return m_shell.with_window(m_label, [on](NoteWindow& window) { return window.set_always_on_top(on); });
    }
    Status set_always_on_bottom(bool on) override
    {
        return m_shell.with_window(m_label, [on](NoteWindow& window) { return window.set_always_on_bottom(on); });
    }
    Status set_visible_on_all_workspaces(bool on) override
    {
        return m_shell.with_window(m_label, [on](NoteWindow& window) { return window.set_visible_on_all_workspaces(on); });
    }
    Status withdraw_user_attention() override
    {
        return m_shell.with_window(m_label, [](NoteWindow& window) { return window.withdraw_user_attention(); });
    }
    Result<NativeHandle> native_handle() override
    {
        return m_shell.with_window(m_label, [](NoteWindow& window) -> Result<NativeHandle> { return window.native_handle(); });
    }
    Result<Rectangle> placement() override
    {
        return m_shell.with_window(m_label, [](NoteWindow& window) -> Result<Rectangle> { return window.placement(); });
    }
    Status set_placement(const Rectangle& placement) override
    {
        return m_shell.with_window(m_label, [&](NoteWindow& window) { return window.set_placement(placement); });
    }
    Status set_picture_key(std::string key) override
    {
        return m_shell.with_window(m_label, [&](NoteWindow& window) -> Status {
            window.set_picture_key(std::move(key));
            return {};
        });
    }
    void on_window_event(std::function<void(WindowEvent)> handler) override
    {
        // A window closed meanwhile has no events left to hear.
        (void)m_shell.with_window(m_label, [&](NoteWindow& window) -> Status {
            window.add_event_handler(std::move(handler));
            return {};
        });
    }

private:
    GtkShell& m_shell;
    std::string m_label;
};

Icon decoded_default_icon()
{
    const auto rgba = config::default_window_icon_rgba();
    return {config::default_window_icon_size, config::default_window_icon_size, {rgba.begin(), rgba.end()}};
}

void use_as_default_window_icon(const Icon& icon)
{
    const auto rgba = config::default_window_icon_rgba();
    GBytes* bytes = g_bytes_new_static(rgba.data(), rgba.size());
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width), static_cast<int>(icon.height),
        static_cast<int>(icon.width * 4)));
    g_bytes_unref(bytes);
    gtk_window_set_default_icon(pixbuf.get());
}

gboolean quit_on_signal(gpointer shell)
{
    static_cast<GtkShell*>(shell)->exit(0);
    return G_SOURCE_CONTINUE;
}

bool session_manager_runs()
{
    auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus)
        return false;
    GVariant* answer = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.gnome.SessionManager"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr,
        nullptr);
    if (!answer)
        return false;
    gboolean owned = FALSE;
    g_variant_get(answer, "(b)", &owned);
    g_variant_unref(answer);
    return owned;
}

// Milliseconds from the environment variable, from 0 to an hour; the standard when unset or not one.
std::chrono::milliseconds milliseconds_from_environment(const char* name, std::chrono::milliseconds standard)
{
    const char* setting = std::getenv(name);
    if (!setting || !*setting)
        return standard;
    char* end = nullptr;
    const long value = std::strtol(setting, &end, 10);
    return *end == '\0' && value >= 0 && value <= 3'600'000 ? std::chrono::milliseconds(value) : standard;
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

void stop_giving_up()
{
    ::alarm(0);
    std::signal(SIGALRM, SIG_DFL);
}

const char* termination_text(WebKitWebProcessTerminationReason reason)
{
    return reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit" : "crashed";
}

}

GtkShell::GtkShell()
    : m_default_icon(decoded_default_icon())
    , m_application(GObjectPtr<GtkApplication>::adopt(
          gtk_application_new(std::string(config::identifier()).c_str(), G_APPLICATION_HANDLES_COMMAND_LINE)))
    , m_pictures(std::filesystem::path(g_get_user_cache_dir()) / std::string(config::identifier()) / "pictures",
                 page_build())
    // How long a page nobody uses stays live.
    , m_rest_delay(milliseconds_from_environment("PELLORA_PICTURE_DELAY_MS", std::chrono::seconds(10)))
    // How long web process crashes count together; shorter in the tests.
    , m_web_process_crashes(milliseconds_from_environment("PELLORA_CRASH_WINDOW_MS", std::chrono::minutes(1)))
{
    use_as_default_window_icon(m_default_icon);
    m_connections.emplace_back(m_application.get(), "activate", G_CALLBACK(on_activate), this);
    m_connections.emplace_back(m_application.get(), "command-line", G_CALLBACK(on_command_line), this);
    // Exported on the session bus with the application, for the launcher; the command line runs its
    // options itself, to answer with how they went.
    const std::array<GActionEntry, 4> actions{{
        {"new-note", on_action, nullptr, nullptr, nullptr, {}},
        {"show-all", on_action, nullptr, nullptr, nullptr, {}},
        {"hide-all", on_action, nullptr, nullptr, nullptr, {}},
        {"quit", on_action, nullptr, nullptr, nullptr, {}},
    }};
    g_action_map_add_action_entries(G_ACTION_MAP(m_application.get()), actions.data(), actions.size(), this);
    // A client of the session manager hears the session end before it is told to quit, and holds
    // it off while the pages save. GTK warns on every start where no session manager runs.
    if (session_manager_runs()) {
        g_object_set(m_application.get(), "register-session", TRUE, nullptr);
        m_connections.emplace_back(m_application.get(), "query-end", G_CALLBACK(on_query_end), this);
    }
}

void GtkShell::on_query_end(GtkApplication* application, GtkShell* self)
{
    const guint cookie = gtk_application_inhibit(application, nullptr, GTK_APPLICATION_INHIBIT_LOGOUT, "Saving notes");
    save_pages_then(self->web_views(), [application, cookie] {
        if (cookie)
            gtk_application_uninhibit(application, cookie);
    });
}

GtkShell::~GtkShell()
{
    if (m_standby_source)
        g_source_remove(m_standby_source);
    if (m_cool_down)
        g_source_remove(m_cool_down);
    if (m_page_recovery)
        g_source_remove(m_page_recovery);
}

Result<WindowPtr> GtkShell::build_window(const WindowAttributes& attributes)
{
    auto built = m_main_thread.call([&]() -> Status {
        if (m_windows.contains(attributes.label))
            return fail("a window labelled \"" + attributes.label + "\" already exists");
        NoteWindowSetup setup{
            m_application.get(),
            [this]() -> const WebViewSetup& { return web_setup(); },
            [this](const std::string& page_uri) { return prepare_page(page_uri); },
            &m_pictures,
            m_rest_delay,
            [this] { on_page_released(); },
            [this] { on_person_acted(); },
            [this] { return m_person_acted; },
            [this] { return m_web_process_crashes.pages_may_load(WebProcessCrashes::Clock::now()); },
        };
        m_windows.emplace(attributes.label, std::make_unique<NoteWindow>(attributes, std::move(setup)));
        return {};
    });
    if (!built)
        return fail(built.error());
    return std::make_shared<WindowProxy>(*this, attributes.label);
}

WindowPtr GtkShell::find_window(std::string_view label)
{
    const bool exists = m_main_thread.call([&] { return m_windows.contains(label); });
    return exists ? std::make_shared<WindowProxy>(*this, std::string(label)) : nullptr;
}

Status GtkShell::emit_to_all(std::string_view event, const std::string& payload_json)
{
    auto script = event_script(event, payload_json);
    if (!script)
        return fail(script.error());
    const std::string name(event);
    m_main_thread.call([&] {
        for (const auto& [label, window] : m_windows)
            window->deliver_event(name, *script);
    });
    return {};
}

Status GtkShell::run_on_main_thread(std::function<void()> task)
{
    m_main_thread.post(std::move(task));
    return {};
}

std::vector<Rectangle> GtkShell::work_areas()
{
    return m_main_thread.call([] { return read_work_areas(gdk_display_get_default()); });
}

void GtkShell::on_work_areas_changed(std::function<void()> handler)
{
    m_main_thread.call([&] {
        m_work_area_watch = std::make_unique<WorkAreaWatch>(gdk_display_get_default(), std::move(handler));
    });
}

Result<std::filesystem::path> GtkShell::app_data_dir()
{
    // $XDG_DATA_HOME, or ~/.local/share when it is unset.
    return std::filesystem::path(g_get_user_data_dir()) / std::string(config::identifier());
}

Status GtkShell::set_accessory_activation_policy()
{
    // Nothing to do on X11: every window already skips the taskbar and the pager, and the program
    // has no menu bar of its own.
    return {};
}

void GtkShell::exit(int status)
{
    m_exit_status = status;
    m_exit_requested = true;
    // Queued even on the main thread, behind the key presses that may already wait in the queue.
    MainThread::defer([this] {
        if (std::exchange(m_quitting, true))
            return;
        // Typing waits a moment before it is saved: every page saves what it holds first.
        save_pages_then(web_views(), [this] {
            m_quit_requests.clear();
            g_application_quit(G_APPLICATION(m_application.get()));
        });
    });
}

std::vector<WebKitWebView*> GtkShell::web_views() const
{
    std::vector<WebKitWebView*> views;
    for (const auto& [label, window] : m_windows)
        if (WebKitWebView* view = window->live_view())
            views.push_back(view);
    return views;
}

const WebViewSetup& GtkShell::web_setup()
{
    // Made with the first page, not at start: resting notes show their pictures without it, and
    // making it takes a fifth of a second.
    if (!m_web) {
        // Ephemeral: the pages keep nothing on disk, and all of them come from the executable.
        m_web_context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
        m_web_settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
        register_page_scheme(m_web_context.get());
        // Without accelerated compositing an extra note costs about 1 MB instead of about 32 MB.
        webkit_settings_set_hardware_acceleration_policy(m_web_settings.get(),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        m_web.emplace(m_web_context.get(), m_web_settings.get(), m_commands,
                      [this](WebKitWebProcessTerminationReason reason) { on_web_process_ended(reason); });
    }
    return *m_web;
}

WebKitWebView* GtkShell::running_view() const
{
    // All pages share one web process: a new page joins any page whose process still runs.
    for (const auto& [label, window] : m_windows)
        if (WebKitWebView* view = window->live_view(); view && !window->page_ended())
            return view;
    return m_standby ? m_standby->view.get() : nullptr;
}

PreparedView GtkShell::prepare_page(const std::string& page_uri)
{
    if (m_cool_down)
        g_source_remove(std::exchange(m_cool_down, 0));
    const auto& web = web_setup();
    drop_ended_standby();
    PreparedView prepared;
    if (m_standby && m_standby_uri == page_uri) {
        g_signal_handlers_disconnect_by_data(m_standby->view.get(), this);
        prepared = std::exchange(m_standby, std::nullopt).value();
    } else {
        prepared = prepare_view(web, running_view(), page_uri, false);
    }
    // The next page is made ready while nobody waits for it: loaded, its script run, it joins its
    // window at once. It also keeps the web process while no page is live.
    if (!m_standby_source)
        m_standby_source = g_idle_add(
            [](gpointer data) {
                auto* self = static_cast<GtkShell*>(data);
                self->m_standby_source = 0;
                self->make_standby_page();
                return G_SOURCE_REMOVE;
            },
            this);
    m_standby_uri = page_uri;
    return prepared;
}

void GtkShell::drop_ended_standby()
{
    // Its process ended while no page was live to hear it: it is never handed to a window.
    if (std::exchange(m_standby_ended, false))
        m_standby.reset();
}

void GtkShell::make_standby_page()
{
    // Only beside a running page: a standby page of its own would start a second web process.
    drop_ended_standby();
    WebKitWebView* related = running_view();
    if (m_standby || !m_web || !related)
        return;
    m_standby = prepare_view(*m_web, related, m_standby_uri, true);
    // Gone with its process, it is made again beside the next page.
    g_signal_connect(m_standby->view.get(), "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, GtkShell* self) {
                         self->m_standby_ended = true;
                     }),
                     this);
}

void GtkShell::on_page_released()
{
    drop_unshown_pictures();
    if (!web_views().empty() || !m_web || m_cool_down)
        return;
    // Nobody has used a note for a while: the web engine ends, and the memory it held with it.
    m_cool_down = g_timeout_add_seconds(
        warm_process_seconds,
        [](gpointer data) {
            auto* self = static_cast<GtkShell*>(data);
            self->m_cool_down = 0;
            // The web and network processes end with the last view and the engine's context.
            self->m_standby.reset();
            self->m_web.reset();
            self->m_web_settings = {};
            self->m_web_context = {};
            // What the engine freed goes back to the system, not only to the allocator.
            malloc_trim(0);
            return G_SOURCE_REMOVE;
        },
        this);
}

void GtkShell::on_person_acted()
{
    if (std::exchange(m_person_acted, true))
        return;
    for (const auto& [label, window] : m_windows)
        window->focus_now_counts();
}

void GtkShell::drop_unshown_pictures()
{
    std::set<std::string, std::less<>> shown;
    for (const auto& [label, window] : m_windows)
        if (auto name = window->picture_name(); !name.empty())
            shown.insert(std::move(name));
    m_pictures.keep_only(shown);
}

void GtkShell::on_web_process_ended(WebKitWebProcessTerminationReason reason)
{
    // The standby page went with the process; the first page loaded again starts the next.
    m_standby.reset();
    // Every view of the shared process hears of its end; they are answered together, once.
    if (m_page_recovery)
        return;
    m_page_recovery = g_timeout_add(
        page_recovery_delay_ms,
        [](gpointer data) {
            auto* self = static_cast<GtkShell*>(data);
            self->m_page_recovery = 0;
            self->reload_ended_pages();
            return G_SOURCE_REMOVE;
        },
        this);
    m_page_recovery_reason = reason;
}

void GtkShell::reload_ended_pages()
{
    const char* what = termination_text(m_page_recovery_reason);
    if (m_web_process_crashes.record(WebProcessCrashes::Clock::now()) == WebProcessCrashes::Answer::reload)
        std::fprintf(stderr, "the web process of the notes %s; every note is reloaded from the store\n", what);
    else
        std::fprintf(stderr,
                     "the web process of the notes %s %zu times within a minute; notes load again only when used "
                     "after a minute without a crash\n",
                     what, WebProcessCrashes::limit);
    load_ended_pages_again();
}

void GtkShell::load_ended_pages_again()
{
    // The first page gets a new process; every other joins it, as at start-up. While pages may not
    // load, each note shows its picture or says that it cannot load.
    for (const auto& [label, window] : m_windows)
        if (window->page_ended())
            window->reload_page();
    // With no page loaded, the web engine ends after its cool-down.
    on_page_released();
}

Status GtkShell::show_notification(const Notification& notification)
{
    return m_main_thread.call([&] { return show_desktop_notification(notification); });
}

Status GtkShell::build_tray(TrayIcon tray)
{
    return m_main_thread.call([&]() -> Status {
        auto built = create_status_notifier_tray(std::move(tray));
        if (!built)
            return fail(built.error());
        m_trays.push_back(std::move(*built));
        return {};
    });
}

Status GtkShell::register_global_shortcut(const GlobalShortcut& shortcut, ShortcutHandler handler)
{
    return m_main_thread.call([&]() -> Status {
        auto grab = grab_global_shortcut(shortcut, std::move(handler));
        if (!grab)
            return fail(grab.error());
        m_shortcut_grabs.push_back(std::move(*grab));
        return {};
    });
}

int GtkShell::run_event_loop(int argc, char** argv)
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

    const guint interrupt = g_unix_signal_add(SIGINT, quit_on_signal, this);
    const guint terminate = g_unix_signal_add(SIGTERM, quit_on_signal, this);
    const guint hang_up = g_unix_signal_add(SIGHUP, quit_on_signal, this);
    const int status = g_application_run(application, argc, argv);
    g_source_remove(interrupt);
    g_source_remove(terminate);
    g_source_remove(hang_up);
    return m_exit_requested ? m_exit_status.load() : status;
}

void GtkShell::on_activate(GApplication*, GtkShell* self)
{
    // Start-up shows the notes itself; a later activation over the bus asks for them.
    const bool started_before = self->m_started;
    if (self->ensure_started() && started_before && self->m_actions)
        (void)self->m_actions("activate", Requester::launcher);
}

int GtkShell::on_command_line(GApplication*, GApplicationCommandLine* command_line, GtkShell* self)
{
    gint argc = 0;
    gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
    const auto parsed = parse_command_line({argv, argv + argc});
    g_strfreev(argv);
    // The launched process has answered mistakes, --help and --version; another version may not have.
    if (!parsed) {
        g_application_command_line_printerr(command_line, "pellora: %s\n", parsed.error().c_str());
        return 2;
    }
    const bool quit = std::ranges::find(parsed->actions, "quit") != parsed->actions.end();
    // Asked to quit, a program that was not running stays ended.
    if (quit && !self->m_started)
        return 0;
    // A quit is answered when the launch's last reference goes: after the pages have saved.
    const auto answer_once_saved = [&] {
        self->m_quit_requests.push_back(GObjectPtr<GApplicationCommandLine>::share(command_line));
    };
    const bool started_before = self->m_started;
    if (!self->ensure_started() || !self->m_actions) {
        // A start-up that failed has said why and ends the process with its own status.
        if (!started_before)
            return 1;
        if (quit) {
            answer_once_saved();
            return 0;
        }
        g_application_command_line_printerr(command_line, "pellora: Pellora is quitting\n");
        return 1;
    }
    // Start-up shows the notes itself; a later plain launch asks for them.
    auto actions = parsed->actions;
    if (actions.empty() && started_before)
        actions.emplace_back("activate");
    // The launch waits for each action and ends with the first failure, in its own words.
    for (const auto& action : actions) {
        if (action == "quit")
            answer_once_saved();
        if (auto done = self->m_actions(action, Requester::command_line); !done) {
            g_application_command_line_printerr(command_line, "pellora: %s\n", done.error().c_str());
            // The program was started for this action; it ends as the action did.
            if (!started_before)
                self->exit(1);
            return 1;
        }
    }
    return 0;
}

void GtkShell::on_action(GSimpleAction* action, GVariant*, gpointer self)
{
    // The launcher's actions over the bus: nobody waits for the status, the handler shows a failure.
    auto* shell = static_cast<GtkShell*>(self);
    if (shell->ensure_started() && shell->m_actions)
        (void)shell->m_actions(g_action_get_name(G_ACTION(action)), Requester::launcher);
}

bool GtkShell::ensure_started()
{
    if (!m_started) {
        m_started = true;
        // The program lives on without windows, through the tray and the shortcut.
        g_application_hold(G_APPLICATION(m_application.get()));
        start();
    }
    return !m_exit_requested;
}

void GtkShell::start()
{
    const auto stop = [this](const std::string& reason) {
        std::fprintf(stderr, "start-up failed: %s\n", reason.c_str());
        exit(1);
    };
    auto data_dir = app_data_dir();
    if (!data_dir)
        return stop(data_dir.error());
    // The store is never served unguarded: a lock that cannot be taken stops start-up.
    auto lock = InstanceLock::try_acquire(*data_dir / instance_lock_name);
    if (!lock)
        return stop(lock.error());
    if (!*lock) {
        std::fprintf(stderr, "Pellora is already running for %s\n", data_dir->c_str());
        exit(0);
        return;
    }
    m_instance_lock = std::move(*lock);
    if (!m_startup_hook)
        return;
    if (auto started = m_startup_hook(*this); !started)
        return stop(started.error());
    // Pictures of notes that are no longer open, or have changed since, go.
    drop_unshown_pictures();
}

}

namespace pellora::shell {

Result<std::unique_ptr<Application>> create_application()
{
    // X11 also under Wayland, through XWayland: window placement and levels depend on it.
    ::setenv("GDK_BACKEND", "x11", 1);
    // The pages run a few kilobytes of script, which the interpreter runs fast enough. Without the
    // JIT every open note costs about 0.75 MB less in the web process, and this process less too.
    // Set before JavaScriptCore starts here and inherited by the web process; a value already in
    // the environment wins.
    ::setenv("JSC_useJIT", "false", 0);
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            return fail("no X display: DISPLAY is not set");
        return fail("cannot open the X display \"" + std::string(display) + "\"");
    }
    g_set_application_name(std::string(config::product_name()).c_str());
    return std::make_unique<gtk::GtkShell>();
}

}
