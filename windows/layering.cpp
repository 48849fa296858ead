#include "windows/layering.h"

#include "core/app_state.h"
#include "windows/native/space_following.h"

#include <iostream>
#include <string>
#include <vector>

namespace pellora {

namespace {

void report(const std::string& line)
{
    std::cerr << line + '\n';
}

// Runs on the main thread; the caller has already succeeded, so failures only reach standard error.
void enable_x11_workspace_following(shell::Window& window)
{
    auto handle = window.native_handle();
    if (!handle) {
        report("failed to access the native note window: " + handle.error());
        return;
    }
    if (handle->kind != shell::NativeHandle::Kind::x11_gtk_window) {
        report("failed to access the native note window: the window is not an X11 GTK window");
        return;
    }
    if (!pellora_enable_space_following(static_cast<GtkWindow*>(handle->window)))
        report("failed to configure note window for workspaces");
}

}

Status restore_note_window_level(shell::Shell& shell, const shell::WindowPtr& window, bool pinned)
{
    // Bottom off before top on: whichever switch comes last decides the level.
    if (auto lowered = window->set_always_on_bottom(false); !lowered)
        return lowered;
    if (auto raised = window->set_always_on_top(pinned); !raised)
        return raised;
    return enable_note_workspace_visibility(shell, window);
}

Status send_unpinned_note_windows_to_back(App app)
{
    auto labels = with_loaded_store(app.state, [](StickyStore& store) -> Result<std::vector<std::string>> {
        std::vector<std::string> unpinned;
        for (const Note& note : store.notes)
            if (!note.pinned)
                unpinned.push_back(window_label(note.id));
        return unpinned;
    });
    if (!labels)
        return fail(labels.error());

    for (const auto& label : *labels) {
        auto window = app.shell.find_window(label);
        if (!window)
            continue;
        if (auto lifted = window->set_always_on_top(false); !lifted)
            return lifted;
        if (auto lowered = window->set_always_on_bottom(true); !lowered)
            return lowered;
        if (auto enabled = enable_note_workspace_visibility(app.shell, window); !enabled)
            return enabled;
    }
    return {};
}

Status enable_note_workspace_visibility(shell::Shell& shell, const shell::WindowPtr& window)
{
    if (auto sticky = window->set_visible_on_all_workspaces(true); !sticky)
        return sticky;
    return shell.run_on_main_thread([window] { enable_x11_workspace_following(*window); });
}

}
