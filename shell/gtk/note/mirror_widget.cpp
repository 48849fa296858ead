/*
 * Provides an invisible widget whose only purpose is to carry the mirror's tree and the callbacks
 * its nodes use. ATK reaches the tree through the widget's own accessible, which lists it as a
 * single child. The widget is made first, the tree is built against it and its accessible, and
 * mirror_widget_set_tree then joins the two. Destroying the widget clears the parts they share,
 * after which the accessible has no child and the nodes find no callbacks.
 */
#include "shell/gtk/note/mirror_widget.h"

#include "shell/gtk/glib/gobject.h"

#include <gtk/gtk-a11y.h>

#include <utility>

namespace pellora::shell::gtk {

namespace {

// Made with the widget, gone when it is destroyed.
struct MirrorParts {
    MirrorUses uses;
    GObjectPtr<AtkObject> tree;
};

struct MirrorWidget {
    GtkWidget parent;
    // Null until mirror_widget_new fills it and again after destroy, so it is read through
    // parts_of and checked.
    MirrorParts* parts;
};
struct MirrorWidgetClass {
    GtkWidgetClass parent;
};

// The widget's accessible, whose one child is the tree.
struct MirrorWidgetAccessible {
    GtkWidgetAccessible parent;
};
struct MirrorWidgetAccessibleClass {
    GtkWidgetAccessibleClass parent;
};

GType mirror_widget_get_type();
GType mirror_widget_accessible_get_type();

MirrorParts* parts_of(GtkWidget* widget)
{
    return widget ? reinterpret_cast<MirrorWidget*>(widget)->parts : nullptr;
}

AtkObject* tree_of(AtkObject* accessible)
{
    // The accessible can outlive its widget: GTK then gives null here, which parts_of passes on.
    const MirrorParts* parts = parts_of(gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible)));
    return parts ? parts->tree.get() : nullptr;
}

gint accessible_get_n_children(AtkObject* object)
{
    return tree_of(object) ? 1 : 0;
}

AtkObject* accessible_ref_child(AtkObject* object, gint index)
{
    AtkObject* tree = tree_of(object);
    return index == 0 && tree ? ATK_OBJECT(g_object_ref(tree)) : nullptr;
}

static void mirror_widget_accessible_init(MirrorWidgetAccessible*) {}

static void mirror_widget_accessible_class_init(MirrorWidgetAccessibleClass* klass)
{
    auto* atk = ATK_OBJECT_CLASS(klass);
    atk->get_n_children = accessible_get_n_children;
    atk->ref_child = accessible_ref_child;
}

G_DEFINE_TYPE(MirrorWidgetAccessible, mirror_widget_accessible, GTK_TYPE_WIDGET_ACCESSIBLE)

static void mirror_widget_init(MirrorWidget* mirror)
{
    // It has no GdkWindow of its own and uses its parent's, as GtkWidget's default realize
    // requires.
    gtk_widget_set_has_window(GTK_WIDGET(mirror), FALSE);
}

void mirror_widget_destroy(GtkWidget* widget)
{
    // GTK may run destroy more than once on a widget; the exchange leaves null behind, so a second
    // run deletes nothing.
    delete std::exchange(reinterpret_cast<MirrorWidget*>(widget)->parts, nullptr);
    GTK_WIDGET_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(widget)))->destroy(widget);
}

static void mirror_widget_class_init(MirrorWidgetClass* klass)
{
    auto* widget = GTK_WIDGET_CLASS(klass);
    widget->destroy = mirror_widget_destroy;
    // Makes gtk_widget_get_accessible give the accessible above, without which the tree would
    // never be listed.
    gtk_widget_class_set_accessible_type(widget, mirror_widget_accessible_get_type());
    gtk_widget_class_set_accessible_role(widget, ATK_ROLE_FILLER);
}

G_DEFINE_TYPE(MirrorWidget, mirror_widget, GTK_TYPE_WIDGET)

}

GtkWidget* mirror_widget_new(MirrorUses uses)
{
    GtkWidget* widget = GTK_WIDGET(g_object_new(mirror_widget_get_type(), nullptr));
    reinterpret_cast<MirrorWidget*>(widget)->parts = new MirrorParts{std::move(uses), {}};
    return widget;
}

// Takes over the caller's reference to the root, the one add_mirror_node leaves with it, and lets
// go of a tree set before.
void mirror_widget_set_tree(GtkWidget* widget, AtkObject* tree)
{
    if (MirrorParts* parts = parts_of(widget))
        parts->tree = GObjectPtr<AtkObject>::adopt(tree);
}

// The pointer is good only until the widget is destroyed, so a callback that may cause that is
// copied out before it is called.
const MirrorUses* mirror_widget_uses(GtkWidget* widget)
{
    const MirrorParts* parts = parts_of(widget);
    return parts ? &parts->uses : nullptr;
}

}
