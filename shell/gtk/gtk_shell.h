#pragma once

// The platform application on the Linux desktop, wiring its parts together: the program's life
// (process/), the web engine (page/), the windows of the program found by label (note/), and the
// desktop facilities it keeps alive (desktop/).

#include "shell/gtk/desktop/desktop_facilities.h"
#include "shell/gtk/desktop/folder_watch.h"
#include "shell/gtk/desktop/work_areas.h"
#include "shell/gtk/glib/main_thread.h"
#include "shell/gtk/note/note_window.h"
#include "shell/gtk/note/picture_cache.h"
#include "shell/gtk/notes_list/notes_list_window.h"
#include "shell/gtk/page/web_engine.h"
#include "shell/gtk/process/program_life.h"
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

    Result<WindowPtr> build_window(const WindowAttributes& attributes) override;
    WindowPtr find_window(std::string_view label) override;
    Status emit_to_all(std::string_view event, const std::string& payload_json) override;
    void run_when_idle(std::function<void()> task) override;
    void run_in_background(std::function<void()> work, std::function<void()> then) override;
    Result<std::filesystem::path> app_data_dir() override;
    const Icon& default_window_icon() const override { return m_default_icon; }
    Status set_accessory_activation_policy() override;
    void exit(int status) override;
    Status show_notification(const Notification& notification) override;
    Status build_tray(TrayIcon tray) override;
    Status register_global_shortcut(const GlobalShortcut& shortcut, ShortcutHandler handler) override;
    std::vector<Rectangle> work_areas() override;
    void on_work_areas_changed(std::function<void()> handler) override;
    void set_notes_list_handlers(NotesListHandlers handlers) override;
    Status show_notes_list() override;
    void notes_changed() override;
    Status watch_folder(const std::filesystem::path& folder, std::function<void()> handler) override;

    void set_command_handler(CommandHandler handler) override { m_commands = std::move(handler); }
    void set_startup_hook(StartupHook hook) override { m_startup_hook = std::move(hook); }
    void set_action_handler(ActionHandler handler) override { m_life.set_action_handler(std::move(handler)); }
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

    // Removes the pictures of notes that are not shown or have changed since.
    void drop_unshown_pictures();

private:
    // The views of the live pages.
    [[nodiscard]] std::vector<WebKitWebView*> web_views() const;
    [[nodiscard]] std::vector<SaveRequest> page_saves() const;
    [[nodiscard]] WebKitWebView* running_view() const;
    [[nodiscard]] Status start_up();
    void on_page_released();
    void on_person_acted();
    void reload_ended_pages();

    MainThread m_main_thread;
    Icon m_default_icon;
    CommandHandler m_commands;
    StartupHook m_startup_hook;
    ProgramLife m_life;
    std::optional<PictureCache> m_pictures;
    // How long a page nobody uses stays live, read once; and until someone has used a note.
    std::chrono::milliseconds m_rest_delay;
    std::chrono::milliseconds m_untouched_rest_delay;
    WebEngine m_engine;
    // Whether the person has pointed, typed or pressed in a note since the program started.
    bool m_person_acted = false;
    // Set while a reading of the notes for the list is on its way to the main thread.
    std::atomic<bool> m_notes_changed_pending = false;

    // Main thread only. Declared last so windows go before the engine and the handlers they use.
    std::vector<std::unique_ptr<StatusNotifierTray>> m_trays;
    std::vector<std::unique_ptr<GlobalShortcutGrab>> m_shortcut_grabs;
    std::unique_ptr<WorkAreaWatch> m_work_area_watch;
    std::unique_ptr<FolderWatch> m_folder_watch;
    std::map<std::string, std::unique_ptr<NoteWindow>, std::less<>> m_windows;
    NotesListHandlers m_notes_list_handlers;
    // Made when first shown, then kept: closing only hides it.
    std::unique_ptr<NotesListWindow> m_notes_list;
};

}
