/*
 * Stands in for the desktop in tests: an operation becomes a line in the shell's log, and its
 * effect is kept in plain members a test can read. Windows log through the shell that built them,
 * by reference, so the shell has to outlive them. Where the status of record() is passed on, state
 * changes only after it succeeds, so a refused operation leaves its log line and nothing else.
 * Idle tasks and platform callbacks wait until a test sets them off.
 */
#include "shell/testing/recording_shell.h"

#include <cmath>

namespace pellora::shell::testing {

namespace {
std::string on_off(bool on) { return on ? "on" : "off"; }
// Only the log text gets this suffix, not the failure key: a failure set for "show note-a" hits
// that show with either focus.
std::string unless_focused(Focus focus) { return focus == Focus::leave ? " unfocused" : ""; }
// Rounds to the nearest pixel, halves away from zero: 10.5 gives 11 and -0.5 gives -1, where a
// plain cast would give 10 and 0.
int whole(double value) { return static_cast<int>(std::lround(value)); }
}

// The parameter is moved from first, so the other initializers read the member; attributes must
// stay declared ahead of them. Later calls change the separate members, and attributes keeps the
// values the window was built with, apart from the picture key.
RecordingWindow::RecordingWindow(RecordingShell& shell, WindowAttributes attributes_)
    : attributes(std::move(attributes_))
    , visible(attributes.visible)
    , always_on_top(attributes.always_on_top)
    , always_on_bottom(attributes.always_on_bottom)
    , all_workspaces(attributes.visible_on_all_workspaces)
    , placed{whole(attributes.x), whole(attributes.y), whole(attributes.width), whole(attributes.height)}
    , m_shell(shell)
{
}

Status RecordingWindow::show(Focus focus)
{
    auto result = m_shell.record("show " + label() + unless_focused(focus), "show", label());
    // A refused show leaves the window as visible or hidden as it was.
    if (result)
        visible = true;
    return result;
}

Status RecordingWindow::hide()
{
    auto result = m_shell.record("hide " + label(), "hide", label());
    if (result)
        visible = false;
    return result;
}

void RecordingWindow::set_always_on_top(bool on)
{
    (void)m_shell.record("always-on-top " + label() + " " + on_off(on), "always-on-top", label());
    // There is no status to hand back, so the flag follows the request even when a failure is set
    // for this key.
    always_on_top = on;
}

void RecordingWindow::set_always_on_bottom(bool on)
{
    (void)m_shell.record("always-on-bottom " + label() + " " + on_off(on), "always-on-bottom", label());
    always_on_bottom = on;
}

Status RecordingWindow::set_visible_on_all_workspaces(bool on)
{
    auto result = m_shell.record("all-workspaces " + label() + " " + on_off(on), "all-workspaces", label());
    if (result)
        all_workspaces = on;
    return result;
}

Status RecordingWindow::withdraw_user_attention()
{
    return m_shell.record("attention " + label() + " withdrawn", "attention", label());
}

Result<Rectangle> RecordingWindow::placement()
{
    // Gives the last accepted place, whether the window is hidden or shown.
    return placed;
}

Status RecordingWindow::set_placement(const Rectangle& placement)
{
    auto result = m_shell.record("place " + label() + " " + std::to_string(placement.x) + " " + std::to_string(placement.y)
                                     + " " + std::to_string(placement.width) + " " + std::to_string(placement.height),
                                 "place", label());
    if (result)
        placed = placement;
    return result;
}

void RecordingWindow::on_window_event(std::function<void(WindowEvent)> handler)
{
    // Counts registrations, so a test can tell a handler set twice from one set once; the newer
    // handler replaces the older.
    ++event_handlers;
    m_handler = std::move(handler);
}

Status RecordingWindow::set_picture_key(std::string key)
{
    attributes.picture_key = std::move(key);
    return {};
}

// Runs the handler at once on the calling thread; without a handler the event is dropped.
void RecordingWindow::fire(WindowEvent event)
{
    if (m_handler)
        m_handler(event);
}

Result<WindowPtr> RecordingShell::build_window(const WindowAttributes& attributes)
{
    // Recorded before anything is made: a failed build leaves no window for find_window to return.
    if (auto result = record("build " + attributes.label + unless_focused(attributes.focus), "build", attributes.label);
        !result)
        return pellora::fail(result.error());
    std::lock_guard lock(m_mutex);
    auto window = std::make_shared<RecordingWindow>(*this, attributes);
    // A second build with the same label takes over the entry; the earlier window lives on only
    // while someone still holds its pointer.
    m_windows[attributes.label] = window;
    return window;
}

WindowPtr RecordingShell::find_window(std::string_view label)
{
    return window(label);
}

std::shared_ptr<RecordingWindow> RecordingShell::window(std::string_view label)
{
    std::lock_guard lock(m_mutex);
    // The map's transparent comparison lets a string_view be looked up without building a string.
    auto found = m_windows.find(label);
    return found == m_windows.end() ? nullptr : found->second;
}

Status RecordingShell::emit_to_all(std::string_view event, const std::string& payload_json)
{
    auto result = record("emit " + std::string(event) + " " + payload_json, "emit");
    if (result) {
        std::lock_guard lock(m_mutex);
        // A failed emit is in the log but not here, so events holds only what pages would have
        // received.
        events.emplace_back(event, payload_json);
    }
    return result;
}

void RecordingShell::run_when_idle(std::function<void()> task)
{
    (void)record("idle", "idle");
    std::lock_guard lock(m_mutex);
    m_idle_tasks.push_back(std::move(task));
}

void RecordingShell::run_in_background(std::function<void()> work, std::function<void()> then)
{
    (void)record("background", "background");
    // Both have finished when this returns, so `then` can use what the work produced, and code
    // after the call already sees the results of both.
    work();
    then();
}

bool RecordingShell::run_next_idle_task()
{
    std::function<void()> task;
    {
        std::lock_guard lock(m_mutex);
        if (m_idle_tasks.empty())
            return false;
        // Taken out of the queue and run after the lock is released. A task may queue another,
        // which goes to the back and waits for the next call: work given out in pieces advances
        // one piece per call.
        task = std::move(m_idle_tasks.front());
        m_idle_tasks.erase(m_idle_tasks.begin());
    }
    task();
    return true;
}

void RecordingShell::set_notes_list_handlers(NotesListHandlers handlers)
{
    std::lock_guard lock(m_mutex);
    notes_list_handlers = std::move(handlers);
}

Status RecordingShell::show_notes_list()
{
    return record("notes-list", "notes-list");
}

void RecordingShell::notes_changed()
{
    (void)record("notes-changed", "notes-changed");
}

Result<std::filesystem::path> RecordingShell::app_data_dir()
{
    if (auto result = record("data-dir", "data-dir"); !result)
        return pellora::fail(result.error());
    return data_dir;
}

Status RecordingShell::set_accessory_activation_policy()
{
    return record("accessory", "accessory");
}

void RecordingShell::exit(int status)
{
    (void)record("exit " + std::to_string(status), "exit");
    // Only noted: control returns to the caller, and a later exit overwrites the status.
    exit_status = status;
}

Status RecordingShell::show_notification(const Notification& notification)
{
    auto result = record("notify " + notification.title + "|" + notification.body, "notify");
    if (result) {
        std::lock_guard lock(m_mutex);
        notifications.push_back(notification);
    }
    return result;
}

Status RecordingShell::build_tray(TrayIcon tray_icon)
{
    auto result = record("tray " + tray_icon.id, "tray");
    if (result)
        tray = std::move(tray_icon);
    return result;
}

Status RecordingShell::register_global_shortcut(const GlobalShortcut& registered, ShortcutHandler handler)
{
    auto result = record("shortcut " + registered.accelerator, "shortcut");
    if (result) {
        shortcut = registered;
        shortcut_handler = std::move(handler);
    }
    return result;
}

std::vector<Rectangle> RecordingShell::work_areas()
{
    std::lock_guard lock(m_mutex);
    return monitor_work_areas;
}

void RecordingShell::on_work_areas_changed(std::function<void()> handler)
{
    work_areas_handler = std::move(handler);
}

Status RecordingShell::watch_folder(const std::filesystem::path& folder, std::function<void()> handler)
{
    auto result = record("watch " + folder.string(), "watch");
    if (result) {
        watched_folder = folder;
        folder_handler = std::move(handler);
    }
    return result;
}

void RecordingShell::change_work_areas(std::vector<Rectangle> areas)
{
    {
        // The lock covers the swap alone, so the handler runs without it and already reads the new
        // areas through work_areas().
        std::lock_guard lock(m_mutex);
        monitor_work_areas = std::move(areas);
    }
    if (work_areas_handler)
        work_areas_handler();
}

void RecordingShell::fail(std::string key, std::string text)
{
    std::lock_guard lock(m_mutex);
    // A repeated key replaces the text. The failure then applies to every later matching call, as
    // nothing here removes it.
    m_failures[std::move(key)] = std::move(text);
}

std::vector<std::string> RecordingShell::entries(std::string_view prefix) const
{
    std::vector<std::string> matching;
    for (const auto& entry : log)
        if (entry.starts_with(prefix))
            matching.push_back(entry);
    return matching;
}

void RecordingShell::clear_log()
{
    // Forgets what was recorded, not the state: windows, queued idle tasks, set failures, the tray
    // and the shortcut stay.
    std::lock_guard lock(m_mutex);
    log.clear();
    events.clear();
    notifications.clear();
}

Status RecordingShell::record(std::string entry, std::string_view key, std::string_view label)
{
    std::lock_guard lock(m_mutex);
    // Logged before the failure is looked up, so refused attempts show in the log too.
    log.push_back(std::move(entry));
    if (!label.empty()) {
        // The window's own failure wins over the general one: with "show note-a" set to "x" and
        // "show" to "y", note-a fails with "x" and note-b with "y".
        if (auto found = m_failures.find(std::string(key) + " " + std::string(label)); found != m_failures.end())
            return pellora::fail(found->second);
    }
    if (auto found = m_failures.find(key); found != m_failures.end())
        return pellora::fail(found->second);
    return {};
}

}
