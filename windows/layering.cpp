/*
 * Moves note windows between stacking levels, either one window back to the level its pin asks for
 * or all unpinned ones to the bottom.
 */
#include "windows/layering.h"

#include "core/app_state.h"

#include <string>
#include <vector>

namespace pellora {

Status restore_note_window_level(const shell::WindowPtr& window, bool pinned)
{
    // Bottom off before top on: whichever switch comes last decides the level.
    window->set_always_on_bottom(false);
    window->set_always_on_top(pinned);
    return window->set_visible_on_all_workspaces(true);
}

Status send_unpinned_note_windows_to_back(App app)
{
    // Only labels leave the step, so the lock is released before any window is touched.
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
        // Top off before bottom on, so that the bottom switch comes last.
        window->set_always_on_top(false);
        window->set_always_on_bottom(true);
        // The first failure ends the loop, and windows later in the store's order keep their
        // level.
        if (auto sticky = window->set_visible_on_all_workspaces(true); !sticky)
            return sticky;
    }
    return {};
}

}
