// The note window's signals: what the window manager and the person do to it. The pointer, the
// focus, keys and presses go to its face; the rest keeps the window's own state.

#include "shell/gtk/note/note_window.h"

#include "shell/gtk/note/pointer_crossing.h"
#include "shell/gtk/note/x11_activation.h"
#include "shell/gtk/page/page_save.h"

namespace pellora::shell::gtk {

void NoteWindow::connect_window_signals()
{
    auto connect = [this](const char* signal, GCallback callback) {
        m_window_connections.emplace_back(m_window.get(), signal, callback, this);
    };
    if (m_transparent)
        connect("draw", G_CALLBACK(on_draw));
    gtk_widget_add_events(GTK_WIDGET(m_window.get()), GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    connect("window-state-event", G_CALLBACK(on_window_state));
    connect("map-event", G_CALLBACK(on_map));
    connect("focus-in-event", G_CALLBACK(on_focus_in));
    connect("focus-out-event", G_CALLBACK(on_focus_out));
    connect("enter-notify-event", G_CALLBACK(on_crossing));
    connect("leave-notify-event", G_CALLBACK(on_crossing));
    connect("key-press-event", G_CALLBACK(on_key));
    connect("key-release-event", G_CALLBACK(on_key));
    // A press before the page's view has its place on screen lands on the window itself.
    gtk_widget_add_events(GTK_WIDGET(m_window.get()),
                          GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK);
    connect("button-press-event", G_CALLBACK(on_pointer));
    connect("button-release-event", G_CALLBACK(on_pointer));
    connect("motion-notify-event", G_CALLBACK(on_pointer));
    connect("delete-event", G_CALLBACK(on_delete));
    // Text or a link from another program dropped on a picture: a live page's view takes its own.
    gtk_drag_dest_set(GTK_WIDGET(m_window.get()), GTK_DEST_DEFAULT_ALL, nullptr, 0,
                      static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
    gtk_drag_dest_add_text_targets(GTK_WIDGET(m_window.get()));
    gtk_drag_dest_add_uri_targets(GTK_WIDGET(m_window.get()));
    connect("drag-data-received", G_CALLBACK(on_drop));
    connect("configure-event", G_CALLBACK(on_configure));
    connect("notify::scale-factor", G_CALLBACK(on_scale_factor));
}

gboolean NoteWindow::on_draw(GtkWidget*, cairo_t* cairo, NoteWindow*)
{
    cairo_save(cairo);
    cairo_set_source_rgba(cairo, 0, 0, 0, 0);
    cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cairo);
    cairo_restore(cairo);
    return FALSE;
}

gboolean NoteWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, NoteWindow* self)
{
    self->m_state = event->new_window_state;
    return FALSE;
}

gboolean NoteWindow::on_map(GtkWidget* widget, GdkEvent*, NoteWindow* self)
{
    if (self->m_activate_when_mapped) {
        request_activation(widget, *self->m_activate_when_mapped);
        self->m_activate_when_mapped.reset();
    }
    if (self->m_page_when_mapped) {
        if (!self->m_picture)
            (void)self->show_native_card();
        self->m_page_due.when_idle([self] { self->make_page(); });
    }
    return FALSE;
}

gboolean NoteWindow::on_focus_in(GtkWidget*, GdkEventFocus*, NoteWindow* self)
{
    (void)self->feed(NoteFace::Event::focus_gained);
    self->notify(WindowEvent::focus_gained);
    return FALSE;
}

gboolean NoteWindow::on_focus_out(GtkWidget*, GdkEventFocus*, NoteWindow* self)
{
    (void)self->feed(NoteFace::Event::focus_lost);
    self->notify(WindowEvent::focus_lost);
    return FALSE;
}

gboolean NoteWindow::on_crossing(GtkWidget* widget, GdkEventCrossing* event, NoteWindow* self)
{
    const auto inside = pointer_inside_after(widget, *event);
    if (!inside)
        return FALSE;
    self->m_pointer.crossed(*inside);
    // Before the page is asked for, which may start the web engine first.
    self->show_pointer_look(*inside);
    (void)self->feed(*inside ? NoteFace::Event::pointer_entered : NoteFace::Event::pointer_left);
    if (*inside)
        self->m_setup.on_person_acted();
    return FALSE;
}

gboolean NoteWindow::on_key(GtkWidget*, GdkEventKey* event, NoteWindow* self)
{
    return self->take_input(reinterpret_cast<GdkEvent*>(event));
}

gboolean NoteWindow::on_pointer(GtkWidget* widget, GdkEvent* event, NoteWindow* self)
{
    // Only presses on the window itself; the resize edges take their own.
    if (event->any.window != gtk_widget_get_window(widget))
        return FALSE;
    return self->take_input(event);
}

void NoteWindow::on_drop(GtkWidget*, GdkDragContext*, int, int, GtkSelectionData* data, guint, guint, NoteWindow* self)
{
    std::string text;
    std::unique_ptr<gchar*, decltype(&g_strfreev)> uris(gtk_selection_data_get_uris(data), g_strfreev);
    if (GCharPtr plain{reinterpret_cast<char*>(gtk_selection_data_get_text(data))})
        text = plain.get();
    else if (uris)
        for (gchar** uri = uris.get(); *uri; ++uri)
            text += (text.empty() ? "" : "\n") + std::string(*uri);
    if (!text.empty())
        self->take_drop(std::move(text));
}

gboolean NoteWindow::on_delete(GtkWidget*, GdkEvent*, NoteWindow* self)
{
    // The window is never destroyed: what closing means for the note is for the window's handlers
    // to decide, once the page has saved what it holds.
    std::vector<SaveRequest> save;
    save.emplace_back([self](std::function<void()> done) { self->save_page_then(std::move(done)); });
    save_all_then(std::move(save), [lifetime = std::weak_ptr(self->m_lifetime)] {
        if (auto window = lifetime.lock())
            (*window)->notify(WindowEvent::close_requested);
    });
    return TRUE;
}

gboolean NoteWindow::on_configure(GtkWidget*, GdkEventConfigure*, NoteWindow* self)
{
    if (self->m_page)
        self->m_page->schedule_placement_update();
    (void)self->feed(NoteFace::Event::configured);
    return FALSE;
}

void NoteWindow::on_scale_factor(GObject*, GParamSpec*, NoteWindow* self)
{
    if (self->m_page)
        self->m_page->schedule_placement_update();
    (void)self->feed(NoteFace::Event::picture_name_changed);
}

}
