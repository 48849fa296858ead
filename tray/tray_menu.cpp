/*
 * Builds the tray icon with its menu and carries out the item chosen from it. The identifiers tie
 * the two halves together: one that is in the menu but has no branch in the handler would do
 * nothing and still count as success. The menu callback has no caller to answer, so it hands every
 * status to the failure notice.
 */
#include "tray/tray_menu.h"

#include "tray/global_shortcut.h"
#include "windows/note_windows.h"
#include "windows/show_hide_all.h"

#include <iostream>

namespace pellora {

Status setup_tray(App app)
{
    shell::TrayIcon tray{
        .id = "pellora-tray",
        .tooltip = "Pellora",
        .image = app.shell.default_window_icon(),
        .menu =
            {
                shell::MenuItem{"new-note", "New Note", true, new_note_shortcut},
                shell::MenuItem{"show-all", "Show All Notes", true, std::nullopt},
                shell::MenuItem{"hide-all", "Hide All Notes", true, std::nullopt},
                shell::MenuItem{"all-notes", "All Notes", true, std::nullopt},
                shell::MenuSeparator{},
                shell::MenuItem{"quit", "Quit", true, std::nullopt},
            },
        .menu_on_left_click = true,
        .on_menu_event = [app](std::string_view item_id) { notify_failure(app, handle_tray_menu_event(app, item_id)); },
    };
    return app.shell.build_tray(std::move(tray));
}

Status handle_tray_menu_event(App app, std::string_view item_id)
{
    if (item_id == "new-note") {
        // Only the error is passed on; what was created is dropped, as the caller gets a bare
        // Status.
        if (auto created = create_note_from_app(app); !created)
            return fail(created.error());
    } else if (item_id == "show-all") {
        return show_all_notes(app);
    } else if (item_id == "hide-all") {
        return hide_all_notes(app);
    } else if (item_id == "all-notes") {
        return app.shell.show_notes_list();
    } else if (item_id == "quit") {
        app.shell.exit(0);
    }
    return {};
}

void notify_failure(App app, const Status& done)
{
    // Success is silent, so callers can pass every status in unchecked.
    if (done)
        return;
    // The core's texts are English; the person reads the notice in the page's language.
    if (auto shown = app.shell.show_notification({"Pellora", "操作失败：" + done.error()}); !shown)
        std::cerr << "pellora: " << done.error() << '\n' << std::flush;
}

}
