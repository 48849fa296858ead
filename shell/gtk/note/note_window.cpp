// The note window as a window: its level, placement, activation and its shell operations. Its
// signals are in note_window_signals.cpp, what it shows for its page in note_window_face.cpp.

#include "shell/gtk/note/note_window.h"

#include "shell/gtk/note/space_following.h"
#include "shell/gtk/note/window_manager_hints.h"
#include "shell/gtk/note/x11_activation.h"
#include "shell/gtk/page/page_address.h"

#include <algorithm>
#include <cmath>

namespace pellora::shell::gtk {

namespace {

int logical(double value) { return static_cast<int>(std::lround(value)); }

int held_button(GdkModifierType state)
{
    if (state & GDK_BUTTON1_MASK)
        return 1;
    if (state & GDK_BUTTON2_MASK)
        return 2;
    if (state & GDK_BUTTON3_MASK)
        return 3;
    return 0;
}

}

NoteWindow::NoteWindow(const WindowAttributes& attributes, NoteWindowSetup setup)
    : m_label(attributes.label)
    , m_transparent(attributes.transparent)
    , m_page_uri(page_uri(attributes.page))
    , m_setup(std::move(setup))
    , m_picture_key(attributes.picture_key)
    , m_window(GObjectPtr<GtkWindow>::share(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))))
    , m_pointer(m_window.get(),
                [this](bool inside) {
                    if (m_page)
                        m_page->tell_pointer_inside(inside);
                })
    , m_overlay(GTK_OVERLAY(gtk_overlay_new()))
    , m_held(m_window.get(),
             [this](NoteFace::Event event, GdkEvent& input) {
                 EventDetail detail;
                 detail.input = &input;
                 return feed(event, 0, std::move(detail));
             })
{
    m_place = kept_place();
    gtk_window_set_application(m_window.get(), m_setup.application);
    gtk_container_add(GTK_CONTAINER(m_window.get()), GTK_WIDGET(m_overlay));
    gtk_widget_show(GTK_WIDGET(m_overlay));
    if (attributes.resizable)
        m_resize_grips.emplace(m_window.get(), m_overlay);
    connect_window_signals();
    apply_attributes(attributes);
}

NoteWindow::~NoteWindow()
{
    m_page_due.cancel();
    m_rest_timer.cancel();
    m_focus_timer.cancel();
    m_window_connections.clear();
    m_page.reset();
    m_mirror.reset();
    m_picture.reset();
    m_notice.reset();
    gtk_widget_destroy(GTK_WIDGET(m_window.get()));
}

void NoteWindow::apply_attributes(const WindowAttributes& attributes)
{
    GtkWindow* window = m_window.get();

    gtk_window_set_title(window, attributes.title.c_str());
    gtk_window_set_decorated(window, attributes.decorations);
    gtk_window_set_resizable(window, attributes.resizable);
    // Transparency takes an RGBA visual, a window that paints nothing itself (on_draw) and a view
    // without background. Without a compositing manager the corners stay black.
    if (attributes.transparent) {
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_window_get_screen(window)))
            gtk_widget_set_visual(GTK_WIDGET(window), visual);
        gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
    }

    GdkGeometry hints{};
    hints.min_width = logical(attributes.min_width);
    hints.min_height = logical(attributes.min_height);
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_default_size(window, std::max(logical(attributes.width), hints.min_width),
                                std::max(logical(attributes.height), hints.min_height));
    // Before the window is shown, so the window manager receives it as the requested position.
    gtk_window_move(window, logical(attributes.x), logical(attributes.y));

    m_level = {attributes.always_on_top, attributes.always_on_bottom, attributes.visible_on_all_workspaces};
    request_level();
    describe_to_assistive_technology();
    // A picture kept from before shows at once, kept by the X server from the start; the page loads
    // only when there is none.
    gtk_widget_realize(GTK_WIDGET(window));
    (void)feed(NoteFace::Event::started);

    if (attributes.visible)
        reveal(attributes.focus);
}

void NoteWindow::reveal(Focus focus)
{
    // Hidden windows come back where they were, not where the window manager would place them.
    const bool returning = m_hidden_at.has_value();
    if (returning) {
        gtk_window_move(m_window.get(), m_hidden_at->x, m_hidden_at->y);
        m_hidden_at.reset();
    }
    if (focus == Focus::take) {
        present();
    } else {
        // Mapped with no time of use (_NET_WM_USER_TIME 0): the window manager leaves the focus,
        // and the keys, with the window the person is typing in.
        gtk_window_set_focus_on_map(m_window.get(), FALSE);
        gtk_widget_show(GTK_WIDGET(m_window.get()));
    }
    // The window manager forgets a withdrawn window's state (openbox drops "all workspaces"), and
    // GTK follows what it reports: ask again for what was last asked. A window shown for the first
    // time has its level already, and only comes to the front if it floats.
    if (returning)
        request_level();
    else
        request_workspaces();
}

void NoteWindow::present()
{
    GtkWidget* widget = GTK_WIDGET(m_window.get());
    // A click on an inactive window reaches the page on X11 as it is: the window manager passes the
    // press through when it focuses the window.
    gtk_window_set_focus_on_map(m_window.get(), TRUE);
    gtk_widget_realize(widget);
    const guint32 now = stamp_user_time_now(widget);
    gtk_window_present_with_time(m_window.get(), now);
    // Activation asked before the window manager has mapped the window is lost: then once mapped.
    if (gtk_widget_get_mapped(widget))
        request_activation(widget, now);
    else
        m_activate_when_mapped = now;
}

void NoteWindow::request_level()
{
    gtk_window_set_keep_above(m_window.get(), m_level.above);
    gtk_window_set_keep_below(m_window.get(), m_level.below);
    request_workspaces();
}

void NoteWindow::request_workspaces()
{
    if (!m_level.all_workspaces || !pellora_enable_space_following(m_window.get()))
        request_note_window_hints(m_window.get(), m_level.all_workspaces);
}

Status NoteWindow::show(Focus focus)
{
    reveal(focus);
    // A page released while the window was away comes back as its picture, or loads again.
    (void)feed(NoteFace::Event::shown);
    if (m_page)
        gtk_widget_grab_focus(GTK_WIDGET(m_page->web_view()));
    return {};
}

Status NoteWindow::hide()
{
    if (gtk_widget_get_visible(GTK_WIDGET(m_window.get()))) {
        PhysicalPoint position;
        gtk_window_get_position(m_window.get(), &position.x, &position.y);
        m_hidden_at = position;
    }
    gtk_widget_hide(GTK_WIDGET(m_window.get()));
    (void)feed(NoteFace::Event::hidden);
    // A card waiting for its page holds no pixmap while hidden either; it is drawn again when shown.
    if (m_page_when_mapped) {
        m_mirror.reset();
        m_picture.reset();
        mark_face("hidden");
    }
    return {};
}

// Keep-above, keep-below and stick are requests to the window manager; what was asked is kept so
// that it can be asked again when the window comes back.
void NoteWindow::set_always_on_top(bool on)
{
    m_level.above = on;
    gtk_window_set_keep_above(m_window.get(), on);
}

void NoteWindow::set_always_on_bottom(bool on)
{
    m_level.below = on;
    gtk_window_set_keep_below(m_window.get(), on);
}

Status NoteWindow::set_visible_on_all_workspaces(bool on)
{
    m_level.all_workspaces = on;
    request_workspaces();
    return {};
}

Status NoteWindow::withdraw_user_attention()
{
    gtk_window_set_urgency_hint(m_window.get(), FALSE);
    return {};
}

Rectangle NoteWindow::placement() const
{
    Rectangle placement;
    if (m_hidden_at) {
        placement.x = m_hidden_at->x;
        placement.y = m_hidden_at->y;
    } else {
        gtk_window_get_position(m_window.get(), &placement.x, &placement.y);
    }
    gtk_window_get_size(m_window.get(), &placement.width, &placement.height);
    return placement;
}

Status NoteWindow::set_placement(const Rectangle& placement)
{
    if (m_hidden_at)
        m_hidden_at = PhysicalPoint{placement.x, placement.y};
    else
        gtk_window_move(m_window.get(), placement.x, placement.y);
    gtk_window_resize(m_window.get(), placement.width, placement.height);
    return {};
}

void NoteWindow::add_event_handler(std::function<void(WindowEvent)> handler)
{
    m_event_handlers.push_back(std::move(handler));
}

void NoteWindow::notify(WindowEvent event)
{
    // A handler may add handlers; the ones present now hear this event.
    const auto handlers = m_event_handlers;
    for (const auto& handler : handlers)
        handler(event);
}

PhysicalPoint NoteWindow::outer_position() const
{
    PhysicalPoint position;
    gtk_window_get_position(m_window.get(), &position.x, &position.y);
    const int scale = scale_factor();
    return {position.x * scale, position.y * scale};
}

PhysicalSize NoteWindow::outer_size() const
{
    PhysicalSize size;
    gtk_window_get_size(m_window.get(), &size.width, &size.height);
    const int scale = scale_factor();
    return {size.width * scale, size.height * scale};
}

int NoteWindow::scale_factor() const
{
    return gtk_widget_get_scale_factor(GTK_WIDGET(m_window.get()));
}

Status NoteWindow::start_dragging()
{
    GtkWidget* widget = GTK_WIDGET(m_window.get());
    if (!gtk_widget_get_visible(widget))
        return fail("a hidden window cannot be dragged");
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
    GdkWindow* root = gdk_screen_get_root_window(gtk_widget_get_screen(widget));
    int x = 0;
    int y = 0;
    GdkModifierType state{};
    gdk_window_get_device_position(root, pointer, &x, &y, &state);
    const int button = held_button(state);
    if (button == 0)
        return fail("no pointer button is held to drag the window with");
    gtk_window_begin_move_drag(m_window.get(), button, x, y, gtk_get_current_event_time());
    return {};
}

Status NoteWindow::set_focus()
{
    return show(Focus::take);
}

Status NoteWindow::toggle_maximize()
{
    if (m_state & GDK_WINDOW_STATE_MAXIMIZED)
        gtk_window_unmaximize(m_window.get());
    else
        gtk_window_maximize(m_window.get());
    return {};
}

void NoteWindow::listen(const std::string& event)
{
    if (m_page)
        m_page->listen(event);
}

void NoteWindow::unlisten(const std::string& event)
{
    if (m_page)
        m_page->unlisten(event);
}

Status NoteWindow::open_url(const std::string& url)
{
    return open_with_default_handler(url);
}

}
