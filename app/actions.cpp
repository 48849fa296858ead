#include "app/actions.h"

#include "tray/tray_menu.h"
#include "windows/show_hide_all.h"

namespace pellora {

Status handle_action(App app, std::string_view action)
{
    if (action == "activate")
        return show_notes(app);
    return handle_tray_menu_event(app, action);
}

}
