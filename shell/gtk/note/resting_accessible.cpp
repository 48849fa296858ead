#include "shell/gtk/note/resting_accessible.h"

#include "shell/gtk/note/mirror_node.h"
#include "shell/gtk/page/page_scheme.h"

#include <utility>

// The mirror is a widget that draws nothing (mirror_widget.h), whose accessible object holds a tree
// of plain ATK objects (mirror_node.h) shaped as the live page's: a landmark with the toolbar's
// buttons, the editor, the status line; so that a screen reader finds a resting note where it found
// the live one.

namespace pellora::shell::gtk {

namespace {

void add_button(GtkWidget* widget, AtkObject* parent, const RestingButton& button)
{
    auto& node = parts_of_node(add_mirror_node(mirror_button_get_type(), widget, parent,
                                               button.toggle ? ATK_ROLE_TOGGLE_BUTTON : ATK_ROLE_PUSH_BUTTON,
                                               button.name));
    node.focusable = true;
    node.toggle = button.toggle;
    node.pressed = button.pressed;
}

MirrorNodeParts& add_text(GtkWidget* widget, AtkObject* parent, AtkRole role, const std::string& name,
                          const std::string& text)
{
    auto& node = parts_of_node(add_mirror_node(mirror_text_get_type(), widget, parent, role, name));
    node.text = text;
    return node;
}

// As the live page: a document whose toolbar is a landmark of buttons, with the colours in a
// group, then the editor, then the status line in a landmark of its own.
AtkObject* make_tree(GtkWidget* widget, const RestingSummary& summary)
{
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    auto* root = ATK_OBJECT(add_mirror_node(mirror_node_get_type(), widget, accessible, ATK_ROLE_DOCUMENT_WEB,
                                            summary.window_name));
    auto* toolbar = ATK_OBJECT(add_mirror_node(mirror_node_get_type(), widget, root, ATK_ROLE_LANDMARK, {}));
    add_button(widget, toolbar, {summary.move});
    auto* colors = ATK_OBJECT(add_mirror_node(mirror_node_get_type(), widget, toolbar, ATK_ROLE_PANEL, summary.colors));
    for (const auto& button : summary.color_buttons)
        add_button(widget, colors, button);
    for (const auto& button : summary.actions)
        add_button(widget, toolbar, button);
    auto& editor = add_text(widget, root, ATK_ROLE_ENTRY, summary.editor, summary.text);
    editor.focusable = true;
    editor.editable = true;
    add_text(widget, root, ATK_ROLE_LANDMARK, {}, summary.status);
    return root;
}

}

RestingAccessible::RestingAccessible(GtkOverlay* overlay, const RestingSummary& summary, MirrorUses uses)
    : m_widget(mirror_widget_new(std::move(uses)))
{
    mirror_widget_set_tree(m_widget, make_tree(m_widget, summary));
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
