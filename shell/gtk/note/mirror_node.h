#pragma once

// The nodes of a resting note's mirror (resting_accessible.h): plain ATK objects shaped as the live
// page's, each as large as the window, whose focus brings the note back to life. Buttons
// (mirror_button.cpp) press the page's button of their name; texts (mirror_text.cpp) read out the
// note's text and its status line.

#include "shell/gtk/glib/gobject.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace pellora::shell::gtk {

// What a node holds: made with it, gone with it.
struct MirrorNodeParts {
    std::vector<GObjectPtr<AtkObject>> children;
    GtkWidget* widget = nullptr;  // weak: the mirror widget, until it goes
    std::string text;             // the editor's and the status line's
    bool focusable = false;
    bool toggle = false;
    bool pressed = false;
    bool editable = false;
};

struct MirrorNode {
    AtkObject parent;
    MirrorNodeParts* parts;
};
struct MirrorNodeClass {
    AtkObjectClass parent;
};

GType mirror_node_get_type();
GType mirror_button_get_type();
GType mirror_text_get_type();

[[nodiscard]] inline MirrorNodeParts& parts_of_node(gpointer object)
{
    return *reinterpret_cast<MirrorNode*>(object)->parts;
}

// A node of the type (one of the three) in the mirror widget's tree, owned by its parent; the root,
// whose parent is the widget's own accessible, is the caller's.
MirrorNode* add_mirror_node(GType type, GtkWidget* widget, AtkObject* parent, AtkRole role, const std::string& name);

// The focus came into the node: the note comes back to life. False once the mirror is gone.
bool bring_note_back(const MirrorNodeParts& node);

}
