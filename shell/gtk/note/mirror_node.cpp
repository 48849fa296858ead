/*
 * Builds the tree of accessible objects that stands in for a resting note's page and answers ATK's
 * questions about it. add_mirror_node makes a node, ties it weakly to the mirror widget and hangs
 * it under its parent, so parents come before children and siblings keep the order they were added
 * in. What the functions answer comes from MirrorNodeParts; its widget pointer turns null when the
 * widget goes, which leaves the node defunct and bring_note_back without effect.
 */
#include "shell/gtk/note/mirror_node.h"

#include "shell/gtk/note/mirror_widget.h"

namespace pellora::shell::gtk {

namespace {

// -- AtkObject

gint node_get_n_children(AtkObject* object)
{
    return static_cast<gint>(parts_of_node(object).children.size());
}

AtkObject* node_ref_child(AtkObject* object, gint index)
{
    const auto& children = parts_of_node(object).children;
    if (index < 0 || static_cast<std::size_t>(index) >= children.size())
        return nullptr;
    // The caller releases what it gets, so a reference is added and the parent keeps its own.
    return ATK_OBJECT(g_object_ref(children[static_cast<std::size_t>(index)].get()));
}

// Asks the parent through ATK rather than reading its parts, since the root's parent is the
// widget's accessible and no mirror node. Gives -1 without a parent or when the parent does not
// list the child, as for a root not yet passed to mirror_widget_set_tree.
gint index_in(AtkObject* parent, AtkObject* child)
{
    if (!parent)
        return -1;
    const gint count = atk_object_get_n_accessible_children(parent);
    for (gint index = 0; index < count; ++index)
        if (GObjectPtr<AtkObject>::adopt(atk_object_ref_accessible_child(parent, index)).get() == child)
            return index;
    return -1;
}

gint node_get_index_in_parent(AtkObject* object)
{
    return index_in(atk_object_get_parent(object), object);
}

AtkStateSet* node_ref_state_set(AtkObject* object)
{
    const auto& node = parts_of_node(object);
    AtkStateSet* states = atk_state_set_new();
    // A screen reader may keep a node longer than the widget lives: it then hears this one state
    // and nothing of the flags.
    if (!node.widget) {
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }
    atk_state_set_add_state(states, ATK_STATE_ENABLED);
    atk_state_set_add_state(states, ATK_STATE_SENSITIVE);
    atk_state_set_add_state(states, ATK_STATE_VISIBLE);
    if (gtk_widget_get_mapped(node.widget))
        atk_state_set_add_state(states, ATK_STATE_SHOWING);
    if (node.focusable)
        atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
    if (node.toggle)
        atk_state_set_add_state(states, ATK_STATE_CHECKABLE);
    if (node.pressed)
        atk_state_set_add_state(states, ATK_STATE_PRESSED);
    if (node.editable) {
        atk_state_set_add_state(states, ATK_STATE_EDITABLE);
        atk_state_set_add_state(states, ATK_STATE_MULTI_LINE);
    }
    return states;
}

void node_finalize(GObject* object)
{
    auto* node = reinterpret_cast<MirrorNode*>(object);
    // The weak pointer's address lies inside the parts: left registered, it would have GObject
    // write null into freed memory when the widget goes later.
    if (node->parts->widget)
        g_object_remove_weak_pointer(G_OBJECT(node->parts->widget), reinterpret_cast<gpointer*>(&node->parts->widget));
    delete node->parts;
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

// -- AtkComponent: where it is (the whole window) and the focus, which brings the note back

void node_get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords)
{
    *x = *y = *width = *height = 0;
    // Without a widget the extents stay at the zeros set above.
    if (GtkWidget* widget = parts_of_node(component).widget)
        atk_component_get_extents(ATK_COMPONENT(gtk_widget_get_accessible(widget)), x, y, width, height, coords);
}

gboolean node_grab_focus(AtkComponent* component)
{
    const auto& node = parts_of_node(component);
    return node.focusable && bring_note_back(node);
}

void node_component_init(AtkComponentIface* iface)
{
    iface->get_extents = node_get_extents;
    iface->grab_focus = node_grab_focus;
}

}

static void mirror_node_init(MirrorNode* node)
{
    // GObject hands out zeroed memory and runs no C++ constructors, so the vector and string live
    // in an object of their own. Buttons and texts get theirs here too, as a parent type's init
    // runs for derived types.
    node->parts = new MirrorNodeParts;
}

static void mirror_node_class_init(MirrorNodeClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = node_finalize;
    auto* atk = ATK_OBJECT_CLASS(klass);
    atk->get_n_children = node_get_n_children;
    atk->ref_child = node_ref_child;
    atk->get_index_in_parent = node_get_index_in_parent;
    atk->ref_state_set = node_ref_state_set;
}

G_DEFINE_TYPE_WITH_CODE(MirrorNode, mirror_node, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, node_component_init))

MirrorNode* add_mirror_node(GType type, GtkWidget* widget, AtkObject* parent, AtkRole role, const std::string& name)
{
    // The type must be the mirror node's or derived from it, or the cast and the parts would not
    // hold. Text and flags keep their defaults until the caller sets them.
    auto* node = reinterpret_cast<MirrorNode*>(g_object_new(type, nullptr));
    node->parts->widget = widget;
    g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&node->parts->widget));
    auto* object = ATK_OBJECT(node);
    atk_object_set_role(object, role);
    if (!name.empty())
        atk_object_set_name(object, name.c_str());
    atk_object_set_parent(object, parent);
    // A mirror node as parent adopts the reference g_object_new gave, so the pointer returned is
    // then only borrowed. The root's parent fails this check, which leaves that reference with the
    // caller.
    if (parent && G_TYPE_CHECK_INSTANCE_TYPE(parent, mirror_node_get_type()))
        parts_of_node(parent).children.push_back(GObjectPtr<AtkObject>::adopt(object));
    return node;
}

// True says that the note was asked to come back, not that it already has.
bool bring_note_back(const MirrorNodeParts& node)
{
    const MirrorUses* uses = node.widget ? mirror_widget_uses(node.widget) : nullptr;
    if (!uses)
        return false;
    // Copied: the mirror may go while the note comes back.
    auto come_back = uses->focus;
    come_back();
    return true;
}

}
