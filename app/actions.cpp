#include "app/actions.h"

#include "tray/tray_menu.h"
#include "windows/show_hide_all.h"

namespace pellora {

void handle_action(App app, std::string_view action)
{
    if (action == "activate")
        (void)show_notes(app);
    else
        handle_tray_menu_event(app, action);
}

}
