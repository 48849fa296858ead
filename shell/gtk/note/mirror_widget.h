#pragma once

// The widget a resting note's mirror hangs from (resting_accessible.h): it has no window of its own,
// draws nothing and takes no input; the accessible GTK makes for it has one child, the mirror's tree.

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace pellora::shell::gtk {

// What a screen reader does in the mirror.
struct MirrorUses {
    std::function<void()> focus;                    // the focus moved into it, or the editor activated
    std::function<void(std::string name)> press;  // a button pressed, by the page's name for it
};

[[nodiscard]] GtkWidget* mirror_widget_new(MirrorUses uses);
// The tree of the widget's accessible, taken over: it goes with the widget.
void mirror_widget_set_tree(GtkWidget* widget, AtkObject* tree);
// What the mirror is to do; null once the widget is destroyed.
[[nodiscard]] const MirrorUses* mirror_widget_uses(GtkWidget* widget);

}
