/*
 * Routes a request by its name: two names are matched here first, and any other goes on to the
 * tray menu's handler, whose Status is returned as it is.
 */
#include "app/actions.h"

#include "shell/program_actions.h"
#include "tray/tray_menu.h"
#include "windows/notes_folder_actions.h"
#include "windows/show_hide_all.h"

namespace pellora {

Status handle_action(App app, const shell::ActionRequest& request)
{
    if (request.name == shell::activate_action)
        return show_notes(app);
    if (request.name == shell::notes_folder_action)
        return move_notes_folder(app, request.folder);
    return handle_tray_menu_event(app, request.name);
}

}
