#include "windows/native/mouse_tracker.h"

#include "shell/gtk/note/pointer_crossing.h"
#include "windows/native/pointer_presence.h"

#include <webkit2/webkit2.h>

namespace pellora::native {

namespace {

constexpr const char* tracker_key = "pellora-mouse-tracker";

// The first web view at or below the widget, depth first.
WebKitWebView* find_web_view(GtkWidget* widget)
{
    if (WEBKIT_IS_WEB_VIEW(widget))
        return WEBKIT_WEB_VIEW(widget);
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    WebKitWebView* found = nullptr;
    for (GList* child = children; child != nullptr && found == nullptr; child = child->next)
        found = find_web_view(GTK_WIDGET(child->data));
    g_list_free(children);
    return found;
}

void run_presence_script(GtkWindow* window, bool inside)
{
    WebKitWebView* view = find_web_view(GTK_WIDGET(window));
    if (view == nullptr)
        return;
    // No completion callback: a page that cannot run it has nothing to tell us.
    webkit_web_view_evaluate_javascript(view, pointer_presence_script(inside), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

bool pointer_over(GtkWindow* window)
{
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk_window == nullptr || !gdk_window_is_visible(gdk_window))
        return false;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk_window));
    GdkDevice* pointer = seat == nullptr ? nullptr : gdk_seat_get_pointer(seat);
    if (pointer == nullptr)
        return false;
    double x = -1;
    double y = -1;
    gdk_window_get_device_position_double(gdk_window, pointer, &x, &y, nullptr);
    return shell::gtk::point_in_window(gdk_window, x, y);
}

class MouseTracker {
public:
    explicit MouseTracker(GtkWindow* window)
        : m_window(window)
    {
    }

    void report(bool inside)
    {
        if (m_presence.update(inside))
            run_presence_script(m_window, inside);
    }

    // A freshly loaded document has lost what the previous one was told.
    void tell_new_page()
    {
        if (auto inside = m_presence.told())
            run_presence_script(m_window, *inside);
    }

private:
    GtkWindow* m_window;  // the owner: the tracker is its object data
    PointerPresence m_presence;
};

MouseTracker* tracker_of(GtkWindow* window)
{
    return static_cast<MouseTracker*>(g_object_get_data(G_OBJECT(window), tracker_key));
}

gboolean on_crossing(GtkWidget* widget, GdkEventCrossing* event, gpointer)
{
    const auto inside = shell::gtk::pointer_inside_after(widget, *event);
    if (auto* tracker = tracker_of(GTK_WINDOW(widget)); tracker && inside)
        tracker->report(*inside);
    return FALSE;
}

void tell_page_in(GtkWidget* view)
{
    GtkWidget* toplevel = gtk_widget_get_toplevel(view);
    if (GTK_IS_WINDOW(toplevel))
        if (auto* tracker = tracker_of(GTK_WINDOW(toplevel)))
            tracker->tell_new_page();
}

// Every page a note window loads, whenever it loads, and every page loaded ahead that a window
// takes: a window's view is replaced while the note rests as a picture, so no one view can be
// watched.
gboolean on_any_load_changed(GSignalInvocationHint*, guint, const GValue* values, gpointer)
{
    if (static_cast<WebKitLoadEvent>(g_value_get_enum(&values[1])) == WEBKIT_LOAD_FINISHED)
        tell_page_in(GTK_WIDGET(g_value_get_object(&values[0])));
    return TRUE;
}

gboolean on_any_parent_set(GSignalInvocationHint*, guint, const GValue* values, gpointer)
{
    auto* widget = GTK_WIDGET(g_value_get_object(&values[0]));
    if (WEBKIT_IS_WEB_VIEW(widget) && gtk_widget_get_parent(widget) && !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(widget)))
        tell_page_in(widget);
    return TRUE;
}

void watch_page_loads()
{
    static const bool watching = [] {
        // Signals exist once the class does; it stays for the life of the program.
        g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
        g_signal_add_emission_hook(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW), 0, on_any_load_changed,
                                   nullptr, nullptr);
        g_signal_add_emission_hook(g_signal_lookup("parent-set", GTK_TYPE_WIDGET), 0, on_any_parent_set, nullptr,
                                   nullptr);
        return true;
    }();
    (void)watching;
}

gboolean report_first_state(gpointer weak_window)
{
    auto* window = static_cast<GtkWindow*>(g_weak_ref_get(static_cast<GWeakRef*>(weak_window)));
    if (window == nullptr)
        return G_SOURCE_REMOVE;
    if (auto* tracker = tracker_of(window))
        tracker->report(pointer_over(window));
    g_object_unref(window);
    return G_SOURCE_REMOVE;
}

void free_weak_window(gpointer weak_window)
{
    g_weak_ref_clear(static_cast<GWeakRef*>(weak_window));
    delete static_cast<GWeakRef*>(weak_window);
}

}

void ensure_mouse_tracker(GtkWindow* window)
{
    if (tracker_of(window) != nullptr)
        return;
    g_object_set_data_full(G_OBJECT(window), tracker_key, new MouseTracker(window),
                           [](gpointer tracker) { delete static_cast<MouseTracker*>(tracker); });

    gtk_widget_add_events(GTK_WIDGET(window), GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    g_signal_connect(window, "enter-notify-event", G_CALLBACK(on_crossing), nullptr);
    g_signal_connect(window, "leave-notify-event", G_CALLBACK(on_crossing), nullptr);
    watch_page_loads();

    // The first state is told on a later pass of the main loop, without waiting for the pointer to move.
    auto* weak_window = new GWeakRef;
    g_weak_ref_init(weak_window, window);
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, report_first_state, weak_window, free_weak_window);
}

}
