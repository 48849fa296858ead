#include "shell/gtk/note/note_window.h"

#include "shell/gtk/page/page_address.h"
#include "shell/gtk/page/page_save.h"
#include "shell/gtk/note/x11_activation.h"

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

// A window manager activates every window the program shows at start-up in turn; only a focus that
// stays a moment means the note is about to be used.
constexpr guint focus_settle_ms = 150;

}

NoteWindow::NoteWindow(const WindowAttributes& attributes, NoteWindowSetup setup)
    : m_label(attributes.label)
    , m_transparent(attributes.transparent)
    , m_page_uri(page_uri(attributes.page))
    , m_setup(std::move(setup))
    , m_picture_key(attributes.picture_key)
    , m_window(GObjectPtr<GtkWindow>::share(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))))
    , m_overlay(GTK_OVERLAY(gtk_overlay_new()))
{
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
    stop_rest();
    if (m_focus_timer)
        g_source_remove(m_focus_timer);
    m_window_connections.clear();
    m_page.reset();
    m_picture.reset();
    m_notice.reset();
    gtk_widget_destroy(GTK_WIDGET(m_window.get()));
}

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
    gtk_widget_add_events(GTK_WIDGET(m_window.get()), GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    connect("button-press-event", G_CALLBACK(on_press));
    connect("button-release-event", G_CALLBACK(on_press));
    connect("delete-event", G_CALLBACK(on_delete));
    connect("configure-event", G_CALLBACK(on_configure));
    connect("notify::scale-factor", G_CALLBACK(on_scale_factor));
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
    // No taskbar or pager entry for any window: the tray and the shortcut are the ways in.
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
    // A click on an inactive window reaches the page on X11 as it is: the window manager passes the
    // press through when it focuses the window.
    gtk_window_set_focus_on_map(window, attributes.focused);

    // A picture kept from before shows at once, kept by the X server from the start; the page loads
    // only when there is none.
    gtk_widget_realize(GTK_WIDGET(window));
    choose_face();

    if (attributes.visible) {
        if (attributes.focused)
            present();
        else
            gtk_widget_show(GTK_WIDGET(window));
    }
}

void NoteWindow::present()
{
    GtkWidget* widget = GTK_WIDGET(m_window.get());
    // Hidden windows come back where they were, not where the window manager would place them.
    const bool returning = m_hidden_at.has_value();
    if (returning) {
        gtk_window_move(m_window.get(), m_hidden_at->x, m_hidden_at->y);
        m_hidden_at.reset();
    }
    gtk_widget_realize(widget);
    const guint32 now = stamp_user_time_now(widget);
    gtk_window_present_with_time(m_window.get(), now);
    // Activation asked before the window manager has mapped the window is lost: then once mapped.
    if (gtk_widget_get_mapped(widget))
        request_activation(widget, now);
    else
        m_activate_when_mapped = now;
    // The window manager forgets a withdrawn window's state (openbox drops "all workspaces"), and
    // GTK follows what it reports: ask again for what was last asked.
    if (returning)
        request_level();
}

void NoteWindow::request_level()
{
    gtk_window_set_keep_above(m_window.get(), m_level.above);
    gtk_window_set_keep_below(m_window.get(), m_level.below);
    if (m_level.all_workspaces)
        gtk_window_stick(m_window.get());
    else
        gtk_window_unstick(m_window.get());
}

Status NoteWindow::show()
{
    present();
    // A page released while the window was away comes back as its picture, or loads again.
    note_use();
    choose_face();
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
    return {};
}

// Keep-above, keep-below and stick are requests to the window manager; what was asked is kept so
// that it can be asked again when the window comes back.
Status NoteWindow::set_always_on_top(bool on)
{
    m_level.above = on;
    gtk_window_set_keep_above(m_window.get(), on);
    return {};
}

Status NoteWindow::set_always_on_bottom(bool on)
{
    m_level.below = on;
    gtk_window_set_keep_below(m_window.get(), on);
    return {};
}

Status NoteWindow::set_visible_on_all_workspaces(bool on)
{
    m_level.all_workspaces = on;
    if (on)
        gtk_window_stick(m_window.get());
    else
        gtk_window_unstick(m_window.get());
    return {};
}

Status NoteWindow::withdraw_user_attention()
{
    gtk_window_set_urgency_hint(m_window.get(), FALSE);
    return {};
}

NativeHandle NoteWindow::native_handle() const
{
    return {NativeHandle::Kind::x11_gtk_window, m_window.get()};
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

void NoteWindow::deliver_event(const std::string& event, const std::string& script)
{
    if (m_page)
        m_page->deliver_event(event, script);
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
    return show();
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

WebKitWebView* NoteWindow::live_view() const
{
    return m_page ? m_page->web_view() : nullptr;
}

void NoteWindow::reload_page()
{
    m_page.reset();
    choose_face();
}

void NoteWindow::set_picture_key(std::string key)
{
    if (m_picture_key == key)
        return;
    m_picture_key = std::move(key);
    note_use();
    choose_face();
}

std::string NoteWindow::picture_name() const
{
    if (!m_picture_key || !m_setup.pictures)
        return {};
    int width = 0;
    int height = 0;
    gtk_window_get_size(m_window.get(), &width, &height);
    return m_setup.pictures->name_for(*m_picture_key, width, height, scale_factor());
}

// ---- the live page and its picture ----------------------------------------------------------

bool NoteWindow::in_use() const
{
    return m_pointer_inside || (m_focus_settled && m_setup.person_has_acted()) || !m_held_events.empty();
}

void NoteWindow::note_use()
{
    ++m_uses;
}

void NoteWindow::choose_face()
{
    const auto name = picture_name();
    if (name.empty() || in_use()) {
        stop_rest();
        go_live();
        return;
    }
    if (m_page) {
        // A page loading for a pointer that only passed by, or one nobody uses any more: it rests
        // a while before a picture takes its place.
        start_rest();
        return;
    }
    if (m_picture && m_picture_name == name)
        return;
    auto bytes = m_setup.pictures->read(name);
    auto picture = bytes ? decode_png(*bytes, scale_factor()) : nullptr;
    if (!picture) {
        go_live();
        return;
    }
    keep_picture(name, std::move(picture));
    mark_face("picture");
}

void NoteWindow::go_live()
{
    if (m_page) {
        if (m_page_shown && m_picture)
            on_page_shown();
        return;
    }
    if (!m_setup.pages_may_load()) {
        say_page_cannot_load();
        return;
    }
    auto prepared = m_setup.prepare_page(m_page_uri);
    m_page = std::make_unique<PageView>(*this, m_overlay, std::move(prepared), m_transparent, m_setup.web());
    m_page_shown = false;
    m_page->hold_presses([this](GdkEvent* press) { return hold_until_shown(press); });
    // The window's focus widget, whether or not the window is active now: keys go to the page.
    gtk_widget_grab_focus(GTK_WIDGET(m_page->web_view()));
    m_page->when_shown([this] { on_page_shown(); });
}

void NoteWindow::say_page_cannot_load()
{
    // Keys and presses kept for a page are dropped, not handed to one much later: the notice says
    // that they were not taken.
    m_held_events.clear();
    m_picture.reset();
    m_picture_name.clear();
    if (!m_notice)
        m_notice = std::make_unique<PageNotice>(m_overlay);
    mark_face("unavailable");
}

void NoteWindow::focus_now_counts()
{
    choose_face();
}

bool NoteWindow::hold_until_shown(GdkEvent* event)
{
    m_setup.on_person_acted();
    if (m_page && m_page_shown && !m_page->ended())
        return false;
    // Keys and presses that come before the page can take them are kept until it can: the first
    // keys after a click on a resting note are not lost, nor those that come while a page gone with
    // its web process waits to be loaded again.
    m_held_events.emplace_back(gdk_event_copy(event), gdk_event_free);
    note_use();
    choose_face();
    return true;
}

void NoteWindow::on_page_shown()
{
    m_page_shown = true;
    // The page has painted under the picture: taking the picture away shows the same card.
    m_picture.reset();
    m_picture_name.clear();
    m_notice.reset();
    mark_face("live");
    // Whoever is at the window now types into the note: its editing area takes the keys at once,
    // before the page's own pause after loading.
    if (gtk_window_is_active(m_window.get()) || !m_held_events.empty())
        m_page->focus_editor();
    // Through the main loop's own dispatch, as if they came now: to the page, which shows.
    for (auto& held : std::exchange(m_held_events, {})) {
        aim_at_page(*held);
        gtk_main_do_event(held.get());
    }
    choose_face();
}

void NoteWindow::aim_at_page(GdkEvent& event) const
{
    if (event.type != GDK_BUTTON_PRESS && event.type != GDK_BUTTON_RELEASE)
        return;
    GtkWidget* view = GTK_WIDGET(m_page->web_view());
    GdkWindow* view_window = gtk_widget_get_window(view);
    if (event.button.window == view_window || !view_window)
        return;
    // Pressed on the window before the view had its place: the view covers the whole window.
    int x = 0;
    int y = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(m_window.get()), view, static_cast<int>(event.button.x),
                                     static_cast<int>(event.button.y), &x, &y);
    g_object_unref(event.button.window);
    event.button.window = GDK_WINDOW(g_object_ref(view_window));
    event.button.x = x;
    event.button.y = y;
}

void NoteWindow::start_rest()
{
    if (m_rest_timer)
        return;
    m_rest_timer = g_timeout_add(
        static_cast<guint>(m_setup.rest_delay.count()),
        [](gpointer self) {
            static_cast<NoteWindow*>(self)->m_rest_timer = 0;
            static_cast<NoteWindow*>(self)->put_to_rest();
            return G_SOURCE_REMOVE;
        },
        this);
}

void NoteWindow::stop_rest()
{
    if (m_rest_timer)
        g_source_remove(std::exchange(m_rest_timer, 0));
}

void NoteWindow::put_to_rest()
{
    if (!m_page || in_use() || picture_name().empty())
        return;
    const unsigned uses = m_uses;
    // Whatever happened since a step was asked for, the next step checks: any use restarts the rest.
    auto unused_since = [this, uses] { return uses == m_uses && !in_use() && m_page; };
    m_page->settle([this, unused_since](bool settled) {
        if (!unused_since())
            return;
        if (!settled) {
            start_rest();
            return;
        }
        // A hidden window cannot be photographed; the picture from before, if any, shows when it comes back.
        if (!gtk_widget_get_mapped(GTK_WIDGET(m_window.get()))) {
            m_page.reset();
            m_setup.on_page_released();
            return;
        }
        m_page->take_picture([this, unused_since](SurfacePtr taken) {
            if (!unused_since())
                return;
            const auto name = picture_name();
            auto bytes = taken ? encode_png(taken.get()) : std::nullopt;
            // Shown as it was written, so that what the next start shows is what shows now.
            auto picture = bytes ? decode_png(*bytes, scale_factor()) : nullptr;
            if (!picture) {
                start_rest();
                return;
            }
            // Not kept, the picture still stands in now; the next start loads the page instead.
            (void)m_setup.pictures->write(name, *bytes);
            keep_picture(name, std::move(picture));
            m_page.reset();
            mark_face("picture");
            m_setup.on_page_released();
        });
    });
}

void NoteWindow::keep_picture(const std::string& name, SurfacePtr picture)
{
    m_picture = std::make_unique<NotePicture>(m_overlay, std::move(picture));
    m_picture_name = name;
    m_notice.reset();
}

void NoteWindow::mark_face(const char* face)
{
    // Read by the tests and the benchmark, which wait for a note to rest or to be live.
    GtkWidget* widget = GTK_WIDGET(m_window.get());
    gtk_widget_realize(widget);
    gdk_property_change(gtk_widget_get_window(widget), gdk_atom_intern_static_string("_PELLORA_NOTE_FACE"),
                        gdk_atom_intern_static_string("STRING"), 8, GDK_PROP_MODE_REPLACE,
                        reinterpret_cast<const guchar*>(face), static_cast<gint>(std::char_traits<char>::length(face)));
}

// ---- window signals -------------------------------------------------------------------------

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
    return FALSE;
}

gboolean NoteWindow::on_focus_in(GtkWidget*, GdkEventFocus*, NoteWindow* self)
{
    self->m_focused = true;
    if (!self->m_focus_timer)
        self->m_focus_timer = g_timeout_add(focus_settle_ms, [](gpointer data) {
            auto* window = static_cast<NoteWindow*>(data);
            window->m_focus_timer = 0;
            if (!window->m_focused)
                return G_SOURCE_REMOVE;
            window->m_focus_settled = true;
            window->note_use();
            window->choose_face();
            return G_SOURCE_REMOVE;
        }, self);
    self->notify(WindowEvent::focus_gained);
    return FALSE;
}

gboolean NoteWindow::on_focus_out(GtkWidget*, GdkEventFocus*, NoteWindow* self)
{
    self->m_focused = false;
    self->m_focus_settled = false;
    self->choose_face();
    self->notify(WindowEvent::focus_lost);
    return FALSE;
}

gboolean NoteWindow::on_crossing(GtkWidget* widget, GdkEventCrossing* event, NoteWindow* self)
{
    // Moving into or out of a child window (the view, the picture, an edge) is not the pointer
    // coming or going.
    if (event->window != gtk_widget_get_window(widget) || event->detail == GDK_NOTIFY_INFERIOR)
        return FALSE;
    // A grab taken or released (a drag by the window manager) crosses without the pointer moving.
    const bool inside = event->type == GDK_ENTER_NOTIFY
        || (event->mode != GDK_CROSSING_NORMAL && event->x >= 0 && event->y >= 0
            && event->x < gtk_widget_get_allocated_width(widget) && event->y < gtk_widget_get_allocated_height(widget));
    if (inside == self->m_pointer_inside)
        return FALSE;
    self->m_pointer_inside = inside;
    if (inside)
        self->m_setup.on_person_acted();
    self->note_use();
    self->choose_face();
    return FALSE;
}

gboolean NoteWindow::on_key(GtkWidget*, GdkEventKey* event, NoteWindow* self)
{
    return self->hold_until_shown(reinterpret_cast<GdkEvent*>(event));
}

gboolean NoteWindow::on_press(GtkWidget* widget, GdkEventButton* event, NoteWindow* self)
{
    // Only presses on the window itself; the resize edges take their own.
    if (event->window != gtk_widget_get_window(widget))
        return FALSE;
    return self->hold_until_shown(reinterpret_cast<GdkEvent*>(event));
}

gboolean NoteWindow::on_delete(GtkWidget*, GdkEvent*, NoteWindow* self)
{
    // The window is never destroyed: what closing means for the note is for the window's handlers
    // to decide, once the page has saved what it holds.
    std::vector<WebKitWebView*> views;
    if (self->m_page)
        views.push_back(self->m_page->web_view());
    save_pages_then(views, [lifetime = std::weak_ptr(self->m_lifetime)] {
        if (auto window = lifetime.lock())
            (*window)->notify(WindowEvent::close_requested);
    });
    return TRUE;
}

gboolean NoteWindow::on_configure(GtkWidget*, GdkEventConfigure*, NoteWindow* self)
{
    if (self->m_page)
        self->m_page->schedule_placement_update();
    // A picture of another size no longer fits.
    if (self->m_picture && self->m_picture_name != self->picture_name()) {
        self->note_use();
        self->choose_face();
    }
    return FALSE;
}

void NoteWindow::on_scale_factor(GObject*, GParamSpec*, NoteWindow* self)
{
    if (self->m_page)
        self->m_page->schedule_placement_update();
    self->note_use();
    self->choose_face();
}

}
