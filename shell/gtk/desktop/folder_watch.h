#pragma once

#include "core/result.h"
#include "shell/gtk/glib/gobject.h"
#include "shell/gtk/glib/main_loop_source.h"

#include <gio/gio.h>

#include <chrono>
#include <filesystem>
#include <functional>

namespace pellora::shell::gtk {

// Watches one folder (not a file in it: sync tools write a temporary file and rename it over the
// old one) and calls the handler once a burst of changes has been quiet for the settle delay.
class FolderWatch {
public:
    // Short: a sync tool renames its whole file into place in one step, and an arrival should show at once.
    static constexpr std::chrono::milliseconds settle_delay{25};
    // A burst that never quiets (files arriving a few milliseconds apart) is still followed this often.
    static constexpr std::chrono::milliseconds longest_settle{250};

    [[nodiscard]] static Result<std::unique_ptr<FolderWatch>> start(const std::filesystem::path& folder,
                                                                    std::function<void()> handler);
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

private:
    // (Re)starts the settle delay, unless the burst has been settling for longest_settle already.
    void changed();

    FolderWatch(GObjectPtr<GFileMonitor> monitor, std::function<void()> handler);
    static void on_change(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, FolderWatch* self);

    GObjectPtr<GFileMonitor> m_monitor;
    std::function<void()> m_handler;
    SignalConnection m_connection;
    MainLoopSource m_settle;
    std::chrono::steady_clock::time_point m_burst_began{};
};

}
