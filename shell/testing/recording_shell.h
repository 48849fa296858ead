#pragma once

// An in-memory shell that records every operation asked of it, in order, and fails the ones a test
// names. Operations run at once on the calling thread.

#include "shell/shell.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pellora::shell::testing {

class RecordingShell;

class RecordingWindow final : public Window {
public:
    RecordingWindow(RecordingShell& shell, WindowAttributes attributes);

    std::string label() const override { return attributes.label; }
    Status show(Focus focus) override;
    Status hide() override;
    void set_always_on_top(bool on) override;
    void set_always_on_bottom(bool on) override;
    Status set_visible_on_all_workspaces(bool on) override;
    Status withdraw_user_attention() override;
    Result<Rectangle> placement() override;
    Status set_placement(const Rectangle& placement) override;
    void on_window_event(std::function<void(WindowEvent)> handler) override;
    // Kept in attributes.picture_key, not logged: every note change sets it.
    Status set_picture_key(std::string key) override;

    // Delivers a window event as the platform would.
    void fire(WindowEvent event);

    WindowAttributes attributes;
    bool visible;
    bool always_on_top;
    bool always_on_bottom;
    bool all_workspaces;
    // Where the window is now: built at the attributes' place, moved by set_placement or by a test.
    Rectangle placed;
    int event_handlers = 0;

private:
    RecordingShell& m_shell;
    std::function<void(WindowEvent)> m_handler;
};

class RecordingShell final : public Shell {
public:
    Result<WindowPtr> build_window(const WindowAttributes& attributes) override;
    WindowPtr find_window(std::string_view label) override;
    Status emit_to_all(std::string_view event, const std::string& payload_json) override;
    // Queued until a test runs it.
    void run_when_idle(std::function<void()> task) override;
    // Both at once, on the calling thread.
    void run_in_background(std::function<void()> work, std::function<void()> then) override;
    Result<std::filesystem::path> app_data_dir() override;
    const Icon& default_window_icon() const override { return icon; }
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

    // Runs the idle task queued first, as the main loop would once idle; false when none is queued.
    bool run_next_idle_task();

    // Replaces the work areas and runs the change handler, as the platform does when monitors change.
    void change_work_areas(std::vector<Rectangle> areas);

    // Makes an operation fail with the text: key "show note-a" fails that window's show, "show"
    // fails every window's; global operations use their name alone ("emit", "notify", "tray", ...).
    // Operations that answer nothing (keep-above and keep-below, "idle", ...) are logged all the same.
    void fail(std::string key, std::string text);

    std::shared_ptr<RecordingWindow> window(std::string_view label);
    // The log entries that start with the prefix, in order.
    std::vector<std::string> entries(std::string_view prefix) const;
    void clear_log();

    // Every operation, in order: "build note-a", "show note-a", "hide note-a", "show note-a unfocused"
    // and "build note-a unfocused" (a window that leaves the focus where it is), "idle",
    // "always-on-top note-a on", "always-on-bottom note-a off", "all-workspaces note-a on", "attention note-a withdrawn",
    // "emit note-updated {...}", "notify Pellora|Reminder: x", "background", "accessory",
    // "tray pellora-tray", "shortcut CommandOrControl+Shift+N", "exit 0", "place note-a 0 0 240 180",
    // "notes-list", "notes-changed", "watch /folder". Reads (placement, work areas) are not logged.
    std::vector<std::string> log;
    std::vector<std::pair<std::string, std::string>> events;
    std::vector<Notification> notifications;
    std::optional<TrayIcon> tray;
    std::optional<GlobalShortcut> shortcut;
    ShortcutHandler shortcut_handler;
    std::optional<int> exit_status;
    std::filesystem::path data_dir = "/tmp/pellora-test";
    Icon icon{32, 32, std::vector<std::uint8_t>(32 * 32 * 4, 0xff)};
    // None by default: then nothing is moved into reach.
    std::vector<Rectangle> monitor_work_areas;
    std::function<void()> work_areas_handler;
    // The watched folder and its handler, for a test to run as the platform would.
    std::filesystem::path watched_folder;
    std::function<void()> folder_handler;
    // Kept as set, for a test to act as the list would.
    NotesListHandlers notes_list_handlers;

private:
    friend class RecordingWindow;
    // Logs the operation and answers the failure a test set for it, if any.
    Status record(std::string entry, std::string_view key, std::string_view label = {});

    std::recursive_mutex m_mutex;
    std::map<std::string, std::shared_ptr<RecordingWindow>, std::less<>> m_windows;
    std::map<std::string, std::string, std::less<>> m_failures;
    std::vector<std::function<void()>> m_idle_tasks;
};

}
