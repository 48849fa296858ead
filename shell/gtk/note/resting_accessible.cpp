#include "shell/gtk/note/resting_accessible.h"

#include "shell/gtk/page/page_scheme.h"

#include <gtk/gtk-a11y.h>

#include <optional>
#include <utility>

// The mirror is a widget that draws nothing, whose accessible object holds a tree of plain ATK
// objects shaped as the live page's (a landmark with the toolbar's buttons, the editor, the status
// line), so that a screen reader finds a resting note where it found the live one.

namespace pellora::shell::gtk {

namespace {

// ---- the widget: no window, nothing drawn, the uses to call -----------------------------------

struct MirrorWidget {
    GtkWidget parent;
    MirrorUses* uses;
    AtkObject* tree;  // the accessible children, made with the widget
};
struct MirrorWidgetClass {
    GtkWidgetClass parent;
};

GType mirror_widget_get_type();

struct MirrorWidgetAccessible {
    GtkWidgetAccessible parent;
};
struct MirrorWidgetAccessibleClass {
    GtkWidgetAccessibleClass parent;
};

GType mirror_widget_accessible_get_type();

// ---- the nodes: plain ATK objects ------------------------------------------------------------

struct MirrorNode {
    AtkObject parent;
    GPtrArray* children;  // of AtkObject, owned
    GtkWidget* widget;    // weak: the mirror, until it goes
    gchar* text;          // the editor's and the status line's, else null
    bool focusable;
    bool toggle;
    bool pressed;
    bool editable;
};
struct MirrorNodeClass {
    AtkObjectClass parent;
};

GType mirror_node_get_type();
GType mirror_button_get_type();
GType mirror_text_get_type();

MirrorNode* as_node(gpointer object) { return reinterpret_cast<MirrorNode*>(object); }

// What the mirror is to do, while it is there.
MirrorUses* uses_of(MirrorNode* node)
{
    return node->widget ? reinterpret_cast<MirrorWidget*>(node->widget)->uses : nullptr;
}

// The focus came into the mirror: the note comes back to life.
bool focus(MirrorNode* node)
{
    MirrorUses* uses = uses_of(node);
    if (!uses)
        return false;
    // Copied: the mirror may go while the note comes back.
    auto come_back = uses->focus;
    come_back();
    return true;
}

// -- AtkObject

gint node_get_n_children(AtkObject* object)
{
    return static_cast<gint>(as_node(object)->children->len);
}

AtkObject* node_ref_child(AtkObject* object, gint index)
{
    auto* children = as_node(object)->children;
    if (index < 0 || static_cast<guint>(index) >= children->len)
        return nullptr;
    return ATK_OBJECT(g_object_ref(g_ptr_array_index(children, index)));
}

gint index_in(AtkObject* parent, AtkObject* child)
{
    if (!parent)
        return -1;
    const gint count = atk_object_get_n_accessible_children(parent);
    for (gint index = 0; index < count; ++index) {
        AtkObject* found = atk_object_ref_accessible_child(parent, index);
        if (found)
            g_object_unref(found);
        if (found == child)
            return index;
    }
    return -1;
}

gint node_get_index_in_parent(AtkObject* object)
{
    return index_in(atk_object_get_parent(object), object);
}

AtkStateSet* node_ref_state_set(AtkObject* object)
{
    auto* node = as_node(object);
    AtkStateSet* states = atk_state_set_new();
    if (!node->widget) {
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }
    atk_state_set_add_state(states, ATK_STATE_ENABLED);
    atk_state_set_add_state(states, ATK_STATE_SENSITIVE);
    atk_state_set_add_state(states, ATK_STATE_VISIBLE);
    if (gtk_widget_get_mapped(node->widget))
        atk_state_set_add_state(states, ATK_STATE_SHOWING);
    if (node->focusable)
        atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
    if (node->toggle)
        atk_state_set_add_state(states, ATK_STATE_CHECKABLE);
    if (node->pressed)
        atk_state_set_add_state(states, ATK_STATE_PRESSED);
    if (node->editable) {
        atk_state_set_add_state(states, ATK_STATE_EDITABLE);
        atk_state_set_add_state(states, ATK_STATE_MULTI_LINE);
    }
    return states;
}

void node_finalize(GObject* object)
{
    auto* node = as_node(object);
    g_ptr_array_unref(node->children);
    if (node->widget)
        g_object_remove_weak_pointer(G_OBJECT(node->widget), reinterpret_cast<gpointer*>(&node->widget));
    g_free(node->text);
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

// -- AtkComponent: where it is (the whole window) and the focus, which brings the note back

void node_get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords)
{
    *x = *y = *width = *height = 0;
    if (GtkWidget* widget = as_node(component)->widget)
        atk_component_get_extents(ATK_COMPONENT(gtk_widget_get_accessible(widget)), x, y, width, height, coords);
}

gboolean node_grab_focus(AtkComponent* component)
{
    auto* node = as_node(component);
    return node->focusable && focus(node);
}

void node_component_init(AtkComponentIface* iface)
{
    iface->get_extents = node_get_extents;
    iface->grab_focus = node_grab_focus;
}

// -- AtkAction: a button's press, handed to the page's button of that name

gint button_get_n_actions(AtkAction*) { return 1; }

const gchar* button_get_name(AtkAction*, gint index) { return index == 0 ? "press" : nullptr; }

gboolean button_do_action(AtkAction* action, gint index)
{
    MirrorUses* uses = index == 0 ? uses_of(as_node(action)) : nullptr;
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

// -- AtkText: the note's text and the status line, read only while the note rests

glong text_length(MirrorNode* node) { return g_utf8_strlen(node->text, -1); }

gchar* text_get_text(AtkText* text, gint start, gint end)
{
    auto* node = as_node(text);
    const glong length = text_length(node);
    if (end < 0 || end > length)
        end = static_cast<gint>(length);
    if (start < 0)
        start = 0;
    if (start >= end)
        return g_strdup("");
    return g_utf8_substring(node->text, start, end);
}

gint text_get_character_count(AtkText* text) { return static_cast<gint>(text_length(as_node(text))); }

gunichar text_get_character_at_offset(AtkText* text, gint offset)
{
    auto* node = as_node(text);
    if (offset < 0 || offset >= text_length(node))
        return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(node->text, offset));
}

gint text_get_caret_offset(AtkText*) { return 0; }

void text_text_init(AtkTextIface* iface)
{
    iface->get_text = text_get_text;
    iface->get_character_count = text_get_character_count;
    iface->get_character_at_offset = text_get_character_at_offset;
    iface->get_caret_offset = text_get_caret_offset;
}

// Each of the text's actions ("activate") brings the note back, as the editor's does on the page.
gint text_get_n_actions(AtkAction* action) { return as_node(action)->editable ? 1 : 0; }

const gchar* text_get_action_name(AtkAction* action, gint index)
{
    return index == 0 && as_node(action)->editable ? "activate" : nullptr;
}

gboolean text_do_action(AtkAction* action, gint index)
{
    return index == 0 && as_node(action)->editable && focus(as_node(action));
}

void text_action_init(AtkActionIface* iface)
{
    iface->get_n_actions = text_get_n_actions;
    iface->get_name = text_get_action_name;
    iface->do_action = text_do_action;
}

static void mirror_node_init(MirrorNode* node)
{
    node->children = g_ptr_array_new_with_free_func(g_object_unref);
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

using MirrorButton = MirrorNode;
using MirrorButtonClass = MirrorNodeClass;
static void mirror_button_init(MirrorButton*) {}
static void mirror_button_class_init(MirrorButtonClass*) {}
G_DEFINE_TYPE_WITH_CODE(MirrorButton, mirror_button, mirror_node_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, button_action_init))

using MirrorText = MirrorNode;
using MirrorTextClass = MirrorNodeClass;
static void mirror_text_init(MirrorText*) {}
static void mirror_text_class_init(MirrorTextClass*) {}
G_DEFINE_TYPE_WITH_CODE(MirrorText, mirror_text, mirror_node_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, text_text_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, text_action_init))

// ---- making the tree ---------------------------------------------------------------------------

MirrorNode* make_node(GType type, GtkWidget* widget, AtkObject* parent, AtkRole role, const std::string& name)
{
    auto* node = as_node(g_object_new(type, nullptr));
    node->widget = widget;
    g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&node->widget));
    auto* object = ATK_OBJECT(node);
    atk_object_set_role(object, role);
    if (!name.empty())
        atk_object_set_name(object, name.c_str());
    atk_object_set_parent(object, parent);
    // The parent owns it; the root is owned by the widget.
    if (parent && G_TYPE_CHECK_INSTANCE_TYPE(parent, mirror_node_get_type()))
        g_ptr_array_add(as_node(parent)->children, node);
    return node;
}

void add_button(GtkWidget* widget, AtkObject* parent, const RestingButton& button)
{
    auto* node = make_node(mirror_button_get_type(), widget, parent,
                           button.toggle ? ATK_ROLE_TOGGLE_BUTTON : ATK_ROLE_PUSH_BUTTON, button.name);
    node->focusable = true;
    node->toggle = button.toggle;
    node->pressed = button.pressed;
}

MirrorNode* add_text(GtkWidget* widget, AtkObject* parent, AtkRole role, const std::string& name,
                     const std::string& text)
{
    auto* node = make_node(mirror_text_get_type(), widget, parent, role, name);
    node->text = g_strdup(text.c_str());
    return node;
}

// As the live page: a document whose toolbar is a landmark of buttons, with the colours in a
// group, then the editor, then the status line in a landmark of its own.
AtkObject* make_tree(GtkWidget* widget, const RestingSummary& summary)
{
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    auto* root = make_node(mirror_node_get_type(), widget, accessible, ATK_ROLE_DOCUMENT_WEB, summary.window_name);
    auto* toolbar = ATK_OBJECT(make_node(mirror_node_get_type(), widget, ATK_OBJECT(root), ATK_ROLE_LANDMARK, {}));
    add_button(widget, toolbar, {summary.move});
    auto* colors = ATK_OBJECT(make_node(mirror_node_get_type(), widget, toolbar, ATK_ROLE_PANEL, summary.colors));
    for (const auto& button : summary.color_buttons)
        add_button(widget, colors, button);
    for (const auto& button : summary.actions)
        add_button(widget, toolbar, button);
    auto* editor = add_text(widget, ATK_OBJECT(root), ATK_ROLE_ENTRY, summary.editor, summary.text);
    editor->focusable = true;
    editor->editable = true;
    add_text(widget, ATK_OBJECT(root), ATK_ROLE_LANDMARK, {}, summary.status);
    return ATK_OBJECT(root);
}

// -- the widget and its accessible

gint widget_accessible_get_n_children(AtkObject* object)
{
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
    return widget && reinterpret_cast<MirrorWidget*>(widget)->tree ? 1 : 0;
}

AtkObject* widget_accessible_ref_child(AtkObject* object, gint index)
{
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
    AtkObject* tree = widget ? reinterpret_cast<MirrorWidget*>(widget)->tree : nullptr;
    return index == 0 && tree ? ATK_OBJECT(g_object_ref(tree)) : nullptr;
}

static void mirror_widget_accessible_init(MirrorWidgetAccessible*) {}

static void mirror_widget_accessible_class_init(MirrorWidgetAccessibleClass* klass)
{
    auto* atk = ATK_OBJECT_CLASS(klass);
    atk->get_n_children = widget_accessible_get_n_children;
    atk->ref_child = widget_accessible_ref_child;
}

G_DEFINE_TYPE(MirrorWidgetAccessible, mirror_widget_accessible, GTK_TYPE_WIDGET_ACCESSIBLE)

static void mirror_widget_init(MirrorWidget* mirror)
{
    gtk_widget_set_has_window(GTK_WIDGET(mirror), FALSE);
}

void mirror_widget_destroy(GtkWidget* widget)
{
    auto* mirror = reinterpret_cast<MirrorWidget*>(widget);
    g_clear_object(&mirror->tree);
    delete std::exchange(mirror->uses, nullptr);
    GTK_WIDGET_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(widget)))->destroy(widget);
}

static void mirror_widget_class_init(MirrorWidgetClass* klass)
{
    auto* widget = GTK_WIDGET_CLASS(klass);
    widget->destroy = mirror_widget_destroy;
    gtk_widget_class_set_accessible_type(widget, mirror_widget_accessible_get_type());
    gtk_widget_class_set_accessible_role(widget, ATK_ROLE_FILLER);
}

G_DEFINE_TYPE(MirrorWidget, mirror_widget, GTK_TYPE_WIDGET)

}

RestingAccessible::RestingAccessible(GtkOverlay* overlay, const RestingSummary& summary, MirrorUses uses)
    : m_widget(GTK_WIDGET(g_object_new(mirror_widget_get_type(), nullptr)))
{
    auto* mirror = reinterpret_cast<MirrorWidget*>(m_widget);
    mirror->uses = new MirrorUses(std::move(uses));
    mirror->tree = make_tree(m_widget, summary);
    gtk_overlay_add_overlay(overlay, m_widget);
    gtk_overlay_set_overlay_pass_through(overlay, m_widget, TRUE);
    gtk_widget_show(m_widget);
}

RestingAccessible::~RestingAccessible()
{
    gtk_widget_destroy(m_widget);
}

const AccessibleNames* page_accessible_names()
{
    static const auto names = read_page_build_file("/accessible_names.json", parse_accessible_names,
                                                   "resting notes have no mirror");
    return names ? &*names : nullptr;
}

void name_window_for_note(GtkWindow* window, const std::string& name)
{
    atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(window)), name.c_str());
}

}
