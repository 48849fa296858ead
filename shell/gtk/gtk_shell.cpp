#include "shell/gtk/gtk_shell.h"

#include "config/app_config.h"
#include "shell/gtk/note/x11_activation.h"
#include "shell/gtk/page/page_calls.h"
#include "shell/gtk/page/page_scheme.h"
#include "shell/gtk/gtk_shell_proxy.h"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <set>
#include <thread>
#include <utility>

namespace pellora::shell::gtk {

namespace {

Icon decoded_default_icon()
{
    const auto rgba = config::default_window_icon_rgba();
    return {config::default_window_icon_size, config::default_window_icon_size, {rgba.begin(), rgba.end()}};
}

void use_as_default_window_icon(const Icon& icon)
{
    const auto rgba = config::default_window_icon_rgba();
    const GBytesPtr bytes(g_bytes_new_static(rgba.data(), rgba.size()));
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width), static_cast<int>(icon.height),
        static_cast<int>(icon.width * 4)));
    gtk_window_set_default_icon(pixbuf.get());
}

// The cache of the pictures of resting notes; none, said once, where it cannot be trusted: every
// page then stays live.
std::optional<PictureCache> open_picture_cache()
{
    auto cache = PictureCache::open(
        std::filesystem::path(g_get_user_cache_dir()) / std::string(config::identifier()) / "pictures",
        page_build() + '\0' + font_configuration_stamp());
    if (!cache) {
        std::cerr << "pictures of resting notes not kept: " << cache.error() << "\n" << std::flush;
        return std::nullopt;
    }
    return std::move(*cache);
}

}

GtkShell::GtkShell()
    : m_default_icon(decoded_default_icon())
    , m_life({[this] { return start_up(); }, [this] { return page_saves(); }})
    , m_pictures(open_picture_cache())
    // How long a page nobody uses stays live.
    , m_rest_delay(config::milliseconds_from_environment("PELLORA_PICTURE_DELAY_MS", std::chrono::seconds(10)))
    // Until someone uses a note, the pages that show run only to be photographed (a start without
    // pictures: a new user, a new page build). The tests' setting stands for both.
    , m_untouched_rest_delay(config::milliseconds_from_environment("PELLORA_PICTURE_DELAY_MS", std::chrono::seconds(1)))
    // How long web process crashes count together; shorter in the tests.
    , m_engine(m_commands, config::milliseconds_from_environment("PELLORA_CRASH_WINDOW_MS", std::chrono::minutes(1)),
               {[this] { return !web_views().empty(); }, [this] { return running_view(); },
                [this] { reload_ended_pages(); }, [this] { return m_person_acted; }})
{
    use_as_default_window_icon(m_default_icon);
}

Result<WindowPtr> GtkShell::build_window(const WindowAttributes& attributes)
{
    auto built = m_main_thread.call([&]() -> Status {
        if (m_windows.contains(attributes.label))
            return fail("a window labelled \"" + attributes.label + "\" already exists");
        NoteWindowSetup setup{
            m_life.application(),
            [this]() -> const WebViewSetup& { return m_engine.setup(); },
            [this](const std::string& page_uri) { return m_engine.prepare_page(page_uri); },
            m_pictures ? &*m_pictures : nullptr,
            m_rest_delay,
            m_untouched_rest_delay,
            [this] { on_page_released(); },
            [this] { on_person_acted(); },
            [this] { return m_person_acted; },
            [this] { return m_engine.pages_may_load(); },
        };
        m_windows.emplace(attributes.label, std::make_unique<NoteWindow>(attributes, std::move(setup)));
        return {};
    });
    if (!built)
        return fail(built.error());
    return window_proxy(*this, attributes.label);
}

WindowPtr GtkShell::find_window(std::string_view label)
{
    const bool exists = m_main_thread.call([&] { return m_windows.contains(label); });
    return exists ? window_proxy(*this, std::string(label)) : nullptr;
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

void GtkShell::run_when_idle(std::function<void()> task)
{
    MainThread::when_idle(std::move(task));
}

void GtkShell::run_in_background(std::function<void()> work, std::function<void()> then)
{
    // Detached: the work holds only what it was given, and `then` is queued to the default main
    // context, which outlives any shell; a program that ends meanwhile never runs it.
    std::thread([work = std::move(work), then = std::move(then)]() mutable {
        work();
        MainThread::defer(std::move(then));
    }).detach();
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

void GtkShell::set_notes_list_handlers(NotesListHandlers handlers)
{
    m_main_thread.call([&] { m_notes_list_handlers = std::move(handlers); });
}

Status GtkShell::show_notes_list()
{
    return m_main_thread.call([&]() -> Status {
        if (!m_notes_list_handlers.notes || !m_notes_list_handlers.act)
            return fail("the notes list has no handlers");
        if (!m_notes_list)
            m_notes_list = std::make_unique<NotesListWindow>(
                NotesListSetup{m_notes_list_handlers, stamp_user_time_now, request_activation});
        m_notes_list->show();
        return {};
    });
}

void GtkShell::notes_changed()
{
    // Called under the store lock too: only a flag and a queued task, the reading comes later.
    if (m_notes_changed_pending.exchange(true))
        return;
    MainThread::defer([this] {
        m_notes_changed_pending = false;
        if (m_notes_list)
            m_notes_list->notes_changed();
    });
}

Status GtkShell::watch_folder(const std::filesystem::path& folder, std::function<void()> handler)
{
    return m_main_thread.call([&]() -> Status {
        auto watch = FolderWatch::start(folder, std::move(handler));
        if (!watch)
            return fail(watch.error());
        m_folder_watch = std::move(*watch);
        return {};
    });
}

Result<std::filesystem::path> GtkShell::app_data_dir()
{
    return data_directory();
}

Status GtkShell::set_accessory_activation_policy()
{
    // Nothing to do on X11: every window already skips the taskbar and the pager, and the program
    // has no menu bar of its own.
    return {};
}

void GtkShell::exit(int status)
{
    m_life.exit(status);
}

std::vector<WebKitWebView*> GtkShell::web_views() const
{
    std::vector<WebKitWebView*> views;
    for (const auto& [label, window] : m_windows)
        if (WebKitWebView* view = window->live_view())
            views.push_back(view);
    return views;
}

std::vector<SaveRequest> GtkShell::page_saves() const
{
    std::vector<SaveRequest> saves;
    for (const auto& [label, window] : m_windows)
        saves.emplace_back([window = window.get()](std::function<void()> done) { window->save_page_then(std::move(done)); });
    return saves;
}

WebKitWebView* GtkShell::running_view() const
{
    for (const auto& [label, window] : m_windows)
        if (WebKitWebView* view = window->live_view(); view && !window->page_ended())
            return view;
    return nullptr;
}

void GtkShell::on_page_released()
{
    drop_unshown_pictures();
    m_engine.page_released();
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
    if (!m_pictures)
        return;
    // A hidden note keeps no picture: it shows nothing, and it may never come back.
    std::set<std::string, std::less<>> shown;
    for (const auto& [label, window] : m_windows)
        if (auto name = window->picture_name(); !name.empty() && window->visible()) {
            shown.insert(std::move(name));
            shown.insert(window->place_name());
        }
    m_pictures->keep_only(shown);
}

void GtkShell::reload_ended_pages()
{
    // While pages may not load, each note shows its picture or says that it cannot load.
    for (const auto& [label, window] : m_windows)
        if (window->page_ended())
            window->reload_page();
    drop_unshown_pictures();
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
    return m_life.run(argc, argv);
}

Status GtkShell::start_up()
{
    if (!m_startup_hook)
        return {};
    if (auto started = m_startup_hook(*this); !started)
        return started;
    // Pictures of notes that are no longer open, or have changed since, go.
    drop_unshown_pictures();
    return {};
}

}

namespace pellora::shell {

Result<std::unique_ptr<Application>> create_application()
{
    // X11 also under Wayland, through XWayland: window placement and levels depend on it. GTK 3 on
    // Wayland can neither place a window nor keep it above or below others; this goes when the
    // desktops offer both to ordinary windows and the toolkit speaks it.
    ::setenv("GDK_BACKEND", "x11", 1);
    // The pages run a few kilobytes of script, which the interpreter runs fast enough. Without the
    // JIT every open note costs less memory, in the web process and in this one (bench/startup_memory.py).
    // Set before JavaScriptCore starts here and inherited by the web process; a value already in
    // the environment wins. Measured with WebKitGTK 2.50: this goes when that benchmark shows the JIT
    // costing no more memory per note.
    ::setenv("JSC_useJIT", "false", 0);
    gtk::keep_egl_out_of_this_process();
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
