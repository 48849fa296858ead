#pragma once

// The platform application on the Linux desktop: GtkApplication, one web context for all pages, the
// windows of the program found by label, and the desktop facilities it keeps alive.

#include "shell/gtk/desktop/desktop_facilities.h"
#include "shell/gtk/glib/gobject.h"
#include "shell/gtk/process/instance_lock.h"
#include "shell/gtk/glib/main_thread.h"
#include "shell/gtk/note/note_window.h"
#include "shell/gtk/note/picture_cache.h"
#include "shell/gtk/page/web_process_crashes.h"
#include "shell/gtk/desktop/work_areas.h"
#include "shell/shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellora::shell::gtk {

class GtkShell final : public Application {
public:
    // GTK must be initialised.
    GtkShell();
    ~GtkShell() override;

    Result<WindowPtr> build_window(const WindowAttributes& attributes) override;
    WindowPtr find_window(std::string_view label) override;
    Status emit_to_all(std::string_view event, const std::string& payload_json) override;
    Status run_on_main_thread(std::function<void()> task) override;
    Result<std::filesystem::path> app_data_dir() override;
    const Icon& default_window_icon() const override { return m_default_icon; }
    Status set_accessory_activation_policy() override;
    void exit(int status) override;
    Status show_notification(const Notification& notification) override;
    Status build_tray(TrayIcon tray) override;
    Status register_global_shortcut(const GlobalShortcut& shortcut, ShortcutHandler handler) override;
    std::vector<Rectangle> work_areas() override;
    void on_work_areas_changed(std::function<void()> handler) override;

    void set_command_handler(CommandHandler handler) override { m_commands = std::move(handler); }
    void set_startup_hook(StartupHook hook) override { m_startup_hook = std::move(hook); }
    void set_action_handler(ActionHandler handler) override { m_actions = std::move(handler); }
    int run_event_loop(int argc, char** argv) override;

    // Runs an operation on the window with that label, on the main thread.
    template <class Operation>
    auto with_window(std::string_view label, Operation operation) -> decltype(operation(std::declval<NoteWindow&>()))
    {
        return m_main_thread.call([&]() -> decltype(operation(std::declval<NoteWindow&>())) {
            auto found = m_windows.find(label);
            if (found == m_windows.end())
                return fail("no window is labelled \"" + std::string(label) + "\"");
            return operation(*found->second);
        });
    }

private:
    static void on_activate(GApplication*, GtkShell* self);
    static int on_command_line(GApplication* application, GApplicationCommandLine* command_line, GtkShell* self);
    static void on_action(GSimpleAction* action, GVariant*, gpointer self);
    // Starts the program unless it has started; gives whether it runs and is not ending.
    bool ensure_started();
    static void on_query_end(GtkApplication* application, GtkShell* self);
    void start();
    // The views of the live pages.
    [[nodiscard]] std::vector<WebKitWebView*> web_views() const;
    [[nodiscard]] const WebViewSetup& web_setup();
    // A view of the page for a window: the standby page when it is that page, a new one otherwise.
    [[nodiscard]] PreparedView prepare_page(const std::string& page_uri);
    [[nodiscard]] WebKitWebView* running_view() const;
    void make_standby_page();
    void drop_ended_standby();
    void on_page_released();
    void on_person_acted();
    void drop_unshown_pictures();
    void on_web_process_ended(WebKitWebProcessTerminationReason reason);
    void reload_ended_pages();
    void load_ended_pages_again();

    // Long enough for every view of the ended process to report it.
    static constexpr guint page_recovery_delay_ms = 200;

    MainThread m_main_thread;
    Icon m_default_icon;
    GObjectPtr<GtkApplication> m_application;
    // None until the first page is made.
    GObjectPtr<WebKitWebContext> m_web_context;
    GObjectPtr<WebKitSettings> m_web_settings;
    std::optional<WebViewSetup> m_web;
    PictureCache m_pictures;
    // How long a page nobody uses stays live, read once.
    std::chrono::milliseconds m_rest_delay;
    // The next page, loaded ahead of need; none until a page has been made.
    std::optional<PreparedView> m_standby;
    std::string m_standby_uri;
    guint m_standby_source = 0;
    bool m_standby_ended = false;
    // How long the web process stays once no page is live, and the timer that ends it.
    static constexpr guint warm_process_seconds = 45;
    guint m_cool_down = 0;
    // Whether the person has pointed, typed or pressed in a note since the program started.
    bool m_person_acted = false;
    std::vector<SignalConnection> m_connections;

    CommandHandler m_commands;
    StartupHook m_startup_hook;
    ActionHandler m_actions;
    bool m_started = false;
    std::atomic<bool> m_exit_requested = false;
    std::atomic<int> m_exit_status = 0;
    std::optional<InstanceLock> m_instance_lock;

    // Main thread only.
    bool m_quitting = false;
    // The launches that asked to quit, answered once every page has saved.
    std::vector<GObjectPtr<GApplicationCommandLine>> m_quit_requests;
    guint m_page_recovery = 0;
    WebKitWebProcessTerminationReason m_page_recovery_reason = WEBKIT_WEB_PROCESS_CRASHED;
    WebProcessCrashes m_web_process_crashes;

    // Main thread only. Declared last so windows go before the context and the handlers they use.
    std::vector<std::unique_ptr<StatusNotifierTray>> m_trays;
    std::vector<std::unique_ptr<GlobalShortcutGrab>> m_shortcut_grabs;
    std::unique_ptr<WorkAreaWatch> m_work_area_watch;
    std::map<std::string, std::unique_ptr<NoteWindow>, std::less<>> m_windows;
};

}
