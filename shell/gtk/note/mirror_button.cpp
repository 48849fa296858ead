#include "shell/gtk/note/mirror_node.h"
#include "shell/gtk/note/mirror_widget.h"

// A button of the mirror: its one action, "press", is handed to the page's button of its name.

namespace pellora::shell::gtk {

namespace {

gint button_get_n_actions(AtkAction*) { return 1; }

const gchar* button_get_name(AtkAction*, gint index) { return index == 0 ? "press" : nullptr; }

gboolean button_do_action(AtkAction* action, gint index)
{
    GtkWidget* widget = parts_of_node(action).widget;
    const MirrorUses* uses = index == 0 && widget ? mirror_widget_uses(widget) : nullptr;
    const gchar* name = atk_object_get_name(ATK_OBJECT(action));
    if (!uses || !name)
        return FALSE;
    // Copied: the mirror may go while the note comes back.
    auto press = uses->press;
    press(name);
    return TRUE;
}

void button_action_init(AtkActionIface* iface)
{
    iface->get_n_actions = button_get_n_actions;
    iface->get_name = button_get_name;
    iface->do_action = button_do_action;
}

}

using MirrorButton = MirrorNode;
using MirrorButtonClass = MirrorNodeClass;
static void mirror_button_init(MirrorButton*) {}
static void mirror_button_class_init(MirrorButtonClass*) {}
G_DEFINE_TYPE_WITH_CODE(MirrorButton, mirror_button, mirror_node_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, button_action_init))

}
