#pragma once

// The platform as the rest of the program sees it. Only shell/gtk/ reaches GTK, WebKit, X11 or
// D-Bus; everything above is written against these interfaces and tested with the recording double
// in shell/testing/.

#include "core/note.h"
#include "core/result.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pellora::shell {

// 8-bit RGBA samples, row by row.
struct Icon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// Logical pixels of the desktop, as the window system places windows.
struct Rectangle {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const Rectangle&) const = default;
};

// Whether a window that shows takes the keyboard. One the person asked for does; one that opens by
// itself (a note arriving from another computer, a reminder falling due) leaves the keys where the
// person is typing.
enum class Focus { take, leave };

struct WindowAttributes {
    std::string page;  // path inside the embedded page content, e.g. "index.html"
    std::string label;
    std::string title;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double min_width = 0;
    double min_height = 0;
    bool resizable = true;
    bool decorations = true;
    bool transparent = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    Focus focus = Focus::take;
    bool visible_on_all_workspaces = false;
    bool visible = true;
    // What the page shows, in the program's words. While nobody uses the window, a picture of the
    // page may stand in for it until this changes. Without one the page always runs.
    std::optional<std::string> picture_key{};
};

// close_requested: the window manager asked to close the window (Alt+F4, a pager); the window stays
// as it is and the page has saved what it held. rested: the note came to rest, its page settled and
// saved, and its picture shows in place of it.
enum class WindowEvent { focus_gained, focus_lost, close_requested, rested };

// A window found by label. Operations may be called from any thread: the platform carries them out
// on the main thread and waits for the result.
class Window {
public:
    virtual ~Window() = default;

    [[nodiscard]] virtual std::string label() const = 0;
    // Shows the window; taking the focus, it becomes the key window and comes to the front.
    [[nodiscard]] virtual Status show(Focus focus) = 0;
    [[nodiscard]] virtual Status hide() = 0;
    // Keep-above and keep-below are requests the window manager may grant or not: nothing to answer.
    virtual void set_always_on_top(bool on) = 0;
    virtual void set_always_on_bottom(bool on) = 0;
    [[nodiscard]] virtual Status set_visible_on_all_workspaces(bool on) = 0;
    // No kind withdraws an outstanding request.
    // Takes back any request for the user's attention (the urgency hint).
    [[nodiscard]] virtual Status withdraw_user_attention() = 0;
    // The outer position and size in logical pixels; a hidden window gives the place it returns to.
    [[nodiscard]] virtual Result<Rectangle> placement() = 0;
    // Moves and resizes the window, hidden or shown.
    [[nodiscard]] virtual Status set_placement(const Rectangle& placement) = 0;
    // The handler lives as long as the window and runs on the main thread.
    virtual void on_window_event(std::function<void(WindowEvent)> handler) = 0;
    // The page's content changed: a picture made before no longer stands for it.
    [[nodiscard]] virtual Status set_picture_key(std::string key) = 0;
};

using WindowPtr = std::shared_ptr<Window>;

struct MenuItem {
    std::string id;
    std::string label;
    bool enabled = true;
    std::optional<std::string> accelerator;  // e.g. "CommandOrControl+Shift+N"
};
struct MenuSeparator {};
using MenuEntry = std::variant<MenuItem, MenuSeparator>;

struct TrayIcon {
    std::string id;
    std::string tooltip;
    Icon image;
    std::vector<MenuEntry> menu;
    bool menu_on_left_click = true;
    std::function<void(std::string_view item_id)> on_menu_event;
};

enum class KeyState { pressed, released };
using ShortcutHandler = std::function<void(KeyState)>;

// A key combination that reaches the program wherever the focus is. Desktops that bind it on the
// program's behalf (the portal under Wayland) list it by id and description.
struct GlobalShortcut {
    std::string id;           // "new-note"
    std::string description;  // "New Note"
    std::string accelerator;  // "CommandOrControl+Shift+N"
};

struct Notification {
    std::string title;
    std::string body;
};

// What the notes list asks of the program. Each takes the ids of the chosen notes; the program
// carries it out on the main thread, store first, then windows, and gives how it went.
enum class NoteListAction {
    show,            // open or hidden: shown, to the front, focused; completed: restored, then shown
    hide,
    complete,
    restore,         // a completed note: not completed, shown at its place
    remove,          // to the recently deleted; its window goes
    restore_deleted, // back as it was before its deletion (the undo of remove)
    remove_forever,  // a deleted note, for good
};

// One earlier state of a note, as the notes list shows it.
struct NoteVersionRow {
    std::int64_t id = 0;
    std::int64_t time_ms = 0;
    std::string preview;  // the start of its text
    std::string color;
    bool completed = false;

    bool operator==(const NoteVersionRow&) const = default;
};

// What the notes list asks of the history of notes and the daily backups.
struct NoteHistoryHandlers {
    // A note's earlier versions, newest first; none when the history holds none.
    std::function<Result<std::vector<NoteVersionRow>>(const std::string& note_id)> versions;
    // One version's whole text.
    std::function<Result<std::string>(std::int64_t version_id)> version_text;
    // Makes the version the note's text, colour and completed state again; the state it replaces
    // becomes a version itself, so that a restore can be undone the same way.
    std::function<Status(const std::string& note_id, std::int64_t version_id)> restore_version;
    // The daily backups' dates ("2026-12-17"), newest first.
    std::function<Result<std::vector<std::string>>()> backups;
    // The notes one backup holds, in its order.
    std::function<Result<std::vector<Note>>(const std::string& date)> backup_notes;
    // Brings notes back from a backup: the chosen ones, or with none chosen the whole backup, after
    // what is there now has been backed up, so that the restore is itself undoable.
    std::function<Status(const std::string& date, const std::vector<std::string>& note_ids)> restore_from_backup;
};

struct NotesListHandlers {
    // A copy of every note in store order, the recently deleted included; called on the main thread
    // when the list opens and after notes_changed().
    std::function<std::vector<Note>()> notes;
    std::function<Status(NoteListAction action, const std::vector<std::string>& ids)> act;
    NoteHistoryHandlers history{};
    // The folder notes.json is in, and moving it into another that is used from then on; a failure
    // is the whole text the list shows.
    std::function<std::filesystem::path()> notes_folder{};
    std::function<Status(const std::filesystem::path& folder)> move_notes_folder{};
};

class Shell {
public:
    virtual ~Shell() = default;

    [[nodiscard]] virtual Result<WindowPtr> build_window(const WindowAttributes& attributes) = 0;
    // nullptr when no window has that label.
    [[nodiscard]] virtual WindowPtr find_window(std::string_view label) = 0;

    // Sends a named event with a JSON payload to every page that listens for it.
    [[nodiscard]] virtual Status emit_to_all(std::string_view event, const std::string& payload_json) = 0;

    // Any thread: the task runs on the main thread once input, drawing and timers are done, never
    // inside the call. For long work given out a piece at a time.
    virtual void run_when_idle(std::function<void()> task) = 0;
    // Called on the main thread: the work runs on another thread, then `then` on the main thread. For
    // reading and decoding files that would hold up the windows; the work touches no window and no store.
    virtual void run_in_background(std::function<void()> work, std::function<void()> then) = 0;

    [[nodiscard]] virtual Result<std::filesystem::path> app_data_dir() = 0;
    [[nodiscard]] virtual const Icon& default_window_icon() const = 0;
    // No taskbar entry, no application menu: the tray and the shortcut are the ways in.
    [[nodiscard]] virtual Status set_accessory_activation_policy() = 0;
    virtual void exit(int status) = 0;

    // Succeeds once the notification is sent; a failure that comes later is reported on standard error.
    [[nodiscard]] virtual Status show_notification(const Notification& notification) = 0;
    // The shell keeps the tray icon alive until the program ends.
    [[nodiscard]] virtual Status build_tray(TrayIcon tray) = 0;
    [[nodiscard]] virtual Status register_global_shortcut(const GlobalShortcut& shortcut, ShortcutHandler handler) = 0;

    // The work areas of the monitors in logical pixels: each monitor without the panels on it.
    [[nodiscard]] virtual std::vector<Rectangle> work_areas() = 0;
    // The handler runs on the main thread after monitors come, go or change size, or a work area
    // changes; one handler, kept until the program ends.
    virtual void on_work_areas_changed(std::function<void()> handler) = 0;

    // The notes list ("所有便签"): opens it with the focus in its search field, or brings the open
    // one to the front. The handlers are set once, before it is first shown.
    virtual void set_notes_list_handlers(NotesListHandlers handlers) = 0;
    [[nodiscard]] virtual Status show_notes_list() = 0;
    // Any thread, under the store lock too (it only schedules): an open list reads the notes again
    // soon, changes that come together being read once.
    virtual void notes_changed() = 0;

    // From now on the handler runs on the main thread, never inside another call, soon after a file
    // in the folder is made, changed, renamed or removed: a burst of changes runs it once, a few tens
    // of milliseconds after its last. Nothing is polled. One folder and handler, kept until the
    // program ends; a folder that cannot be watched fails.
    [[nodiscard]] virtual Status watch_folder(const std::filesystem::path& folder, std::function<void()> handler) = 0;
};

// A command from a page: nullopt declines an unknown name, which the shell answers itself.
using CommandHandler =
    std::function<std::optional<Result<nlohmann::json>>(std::string_view name, const nlohmann::json& args)>;
using StartupHook = std::function<Status(Shell&)>;
// Who asked for an action from outside the program: a command line waits for the status and shows a
// failure itself; the launcher's actions over the session bus have nobody to answer.
enum class Requester { command_line, launcher };
// A request from outside the program: "activate" (launched again while it runs), "new-note",
// "show-all", "hide-all", "all-notes" or "quit" (its command line, its launcher), or "notes-folder"
// with the folder to move the notes into (the command line only).
struct ActionRequest {
    ActionRequest(const char* action) : name(action) {}
    ActionRequest(std::string_view action, std::filesystem::path folder_to_use = {})
        : name(action)
        , folder(std::move(folder_to_use))
    {
    }

    std::string name;
    std::filesystem::path folder;

    bool operator==(const ActionRequest&) const = default;
};
// Runs a request on the main thread once start-up has run; gives how it went.
using ActionHandler = std::function<Status(const ActionRequest& request, Requester requester)>;

// The platform application: configured once, then runs its event loop until exit.
class Application : public Shell {
public:
    virtual void set_command_handler(CommandHandler handler) = 0;
    virtual void set_startup_hook(StartupHook hook) = 0;
    virtual void set_action_handler(ActionHandler handler) = 0;
    // Gives the process exit status; a failed start-up hook is fatal and reported on standard error.
    // When the program already runs, the command line's actions are handed to it instead.
    [[nodiscard]] virtual int run_event_loop(int argc, char** argv) = 0;
};

// Answers what the command line asks of this process alone, before anything starts: --help and
// --version print and give 0; a mistake prints the usage on standard error and gives 2. nullopt
// when the program is to run.
[[nodiscard]] std::optional<int> answer_command_line(int argc, char** argv);

// Implemented by the platform folder that CMake selects.
[[nodiscard]] Result<std::unique_ptr<Application>> create_application();

}
