#include "shell/gtk/desktop/folder_watch.h"

namespace pellora::shell::gtk {

Result<std::unique_ptr<FolderWatch>> FolderWatch::start(const std::filesystem::path& folder,
                                                        std::function<void()> handler)
{
    auto directory = GObjectPtr<GFile>::adopt(g_file_new_for_path(folder.c_str()));
    GError* raw_error = nullptr;
    // Renames are reported as such, so a file renamed into place counts as a change of its new name.
    auto monitor = GObjectPtr<GFileMonitor>::adopt(
        g_file_monitor_directory(directory.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, &raw_error));
    GErrorPtr error(raw_error);
    if (!monitor)
        return fail("cannot watch " + folder.string() + ": " + (error ? error->message : "unknown reason"));
    return std::unique_ptr<FolderWatch>(new FolderWatch(std::move(monitor), std::move(handler)));
}

FolderWatch::FolderWatch(GObjectPtr<GFileMonitor> monitor, std::function<void()> handler)
    : m_monitor(std::move(monitor))
    , m_handler(std::move(handler))
    , m_connection(m_monitor.get(), "changed", G_CALLBACK(on_change), this)
{
    // GLib's own rate limit holds back a file changed again and again; the settle delay does instead.
    g_file_monitor_set_rate_limit(m_monitor.get(), 0);
}

void FolderWatch::changed()
{
    const auto now = std::chrono::steady_clock::now();
    if (!m_settle.scheduled())
        m_burst_began = now;
    else if (now - m_burst_began >= longest_settle)
        return;
    m_settle.after(settle_delay, [this] { m_handler(); });
}

void FolderWatch::on_change(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, FolderWatch* self)
{
    // Attribute changes and the steps of a write still in progress say nothing new; its end does.
    switch (event) {
    case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
    case G_FILE_MONITOR_EVENT_CREATED:
    case G_FILE_MONITOR_EVENT_DELETED:
    case G_FILE_MONITOR_EVENT_RENAMED:
    case G_FILE_MONITOR_EVENT_MOVED_IN:
    case G_FILE_MONITOR_EVENT_MOVED_OUT:
    case G_FILE_MONITOR_EVENT_CHANGED:
        self->changed();
        break;
    default:
        break;
    }
}

}
