#include "shell/gtk/note_window.h"

#include "shell/gtk/page_address.h"
#include "shell/gtk/page_save.h"
#include "shell/gtk/x11_activation.h"

#include <algorithm>
#include <cmath>

namespace pellora::shell::gtk {

namespace {

constexpr const char* message_handler_name = "pellora";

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

NoteWindow::NoteWindow(const WindowAttributes& attributes, WebViewSetup setup)
    : m_label(attributes.label)
    , m_transparent(attributes.transparent)
    , m_page_uri(page_uri(attributes.page))
    , m_context(setup.context)
    , m_settings(setup.settings)
    , m_commands(setup.commands)
    , m_on_web_process_ended(std::move(setup.on_web_process_ended))
    , m_window(GObjectPtr<GtkWindow>::share(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))))
    , m_overlay(GTK_OVERLAY(gtk_overlay_new()))
{
    gtk_window_set_application(m_window.get(), setup.application);
    gtk_container_add(GTK_CONTAINER(m_window.get()), GTK_WIDGET(m_overlay));
    gtk_widget_show(GTK_WIDGET(m_overlay));
    if (attributes.resizable)
        m_resize_grips.emplace(m_window.get(), m_overlay);
    connect_window_signals();
    apply_attributes(attributes, setup.related_view);
}

NoteWindow::~NoteWindow()
{
    if (m_placement_update)
        g_source_remove(m_placement_update);
    m_view_connections.clear();
    m_window_connections.clear();
    gtk_widget_destroy(GTK_WIDGET(m_window.get()));
}

void NoteWindow::connect_window_signals()
{
    auto connect = [this](const char* signal, GCallback callback) {
        m_window_connections.emplace_back(m_window.get(), signal, callback, this);
    };
    if (m_transparent)
        connect("draw", G_CALLBACK(on_draw));
    connect("window-state-event", G_CALLBACK(on_window_state));
    connect("map-event", G_CALLBACK(on_map));
    connect("focus-in-event", G_CALLBACK(on_focus_in));
    connect("focus-out-event", G_CALLBACK(on_focus_out));
    connect("delete-event", G_CALLBACK(on_delete));
    connect("configure-event", G_CALLBACK(on_configure));
    connect("notify::scale-factor", G_CALLBACK(on_scale_factor));
}

void NoteWindow::load_page_in_new_view(WebKitWebView* related_view)
{
    if (m_web_view) {
        m_view_connections.clear();
        gtk_container_remove(GTK_CONTAINER(m_overlay), GTK_WIDGET(m_web_view.get()));
    }
    // Each view has a content manager of its own: one shared by several views would hand every
    // message to every window's handler. Related views share one web process.
    m_content_manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    auto* view = related_view
        ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related_view, "settings", m_settings,
                       "user-content-manager", m_content_manager.get(), nullptr)
        : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context, "settings", m_settings,
                       "user-content-manager", m_content_manager.get(), nullptr);
    m_web_view = GObjectPtr<WebKitWebView>::share(WEBKIT_WEB_VIEW(view));
    m_page_ended = false;

    auto connect = [this](auto* instance, const char* signal, GCallback callback) {
        m_view_connections.emplace_back(instance, signal, callback, this);
    };
    connect(m_content_manager.get(), "script-message-with-reply-received::pellora", G_CALLBACK(on_page_message));
    connect(m_web_view.get(), "decide-policy", G_CALLBACK(on_decide_policy));
    connect(m_web_view.get(), "load-changed", G_CALLBACK(on_load_changed));
    connect(m_web_view.get(), "web-process-terminated", G_CALLBACK(on_web_process_terminated));
    // Registered only once the handler is connected, so no message arrives unanswered.
    webkit_user_content_manager_register_script_message_handler_with_reply(m_content_manager.get(),
                                                                           message_handler_name, nullptr);
    if (m_transparent) {
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(m_web_view.get(), &clear);
    }

    gtk_container_add(GTK_CONTAINER(m_overlay), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
    if (gtk_window_is_active(m_window.get()))
        gtk_widget_grab_focus(GTK_WIDGET(view));
    webkit_web_view_load_uri(m_web_view.get(), m_page_uri.c_str());
}

void NoteWindow::apply_attributes(const WindowAttributes& attributes, WebKitWebView* related_view)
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
    // The shadow is the compositing manager's to draw where it draws one; X11 has no request for it.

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
    // press through when it focuses the window, so accepts_first_mouse needs nothing here.
    gtk_window_set_focus_on_map(window, attributes.focused);

    load_page_in_new_view(related_view);
    if (attributes.focused)
        gtk_widget_grab_focus(GTK_WIDGET(m_web_view.get()));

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
    gtk_widget_grab_focus(GTK_WIDGET(m_web_view.get()));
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

Status NoteWindow::request_user_attention(std::optional<AttentionKind> kind)
{
    gtk_window_set_urgency_hint(m_window.get(), kind.has_value());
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
    if (!m_listened_events.contains(event))
        return;
    webkit_web_view_evaluate_javascript(m_web_view.get(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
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
    m_listened_events.insert(event);
    if (event == placement_event) {
        m_sent_placement = nullptr;
        schedule_placement_update();
    }
}

void NoteWindow::schedule_placement_update()
{
    // A drag configures the window many times a second; the page needs only where it came to rest.
    if (m_placement_update || !m_listened_events.contains(placement_event))
        return;
    m_placement_update = g_idle_add(
        [](gpointer self) {
            static_cast<NoteWindow*>(self)->m_placement_update = 0;
            static_cast<NoteWindow*>(self)->send_placement();
            return G_SOURCE_REMOVE;
        },
        this);
}

void NoteWindow::send_placement()
{
    auto placement = read_placement(*this);
    if (!placement || *placement == m_sent_placement)
        return;
    if (auto script = event_script(placement_event, placement->dump()); script) {
        deliver_event(std::string(placement_event), *script);
        m_sent_placement = std::move(*placement);
    }
}

void NoteWindow::unlisten(const std::string& event)
{
    m_listened_events.erase(event);
}

Status NoteWindow::open_url(const std::string& url)
{
    return open_with_default_handler(url);
}

gboolean NoteWindow::on_page_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                     NoteWindow* self)
{
    auto answer = [&]() -> Result<nlohmann::json> {
        // Only our own pages reach the bridge: no other address ever loads in the view.
        const char* uri = webkit_web_view_get_uri(self->m_web_view.get());
        if (!uri || !is_page_uri(uri))
            return fail("only Pellora's own pages may call the shell");
        GCharPtr text(jsc_value_to_json(message, 0));
        auto parsed = text ? nlohmann::json::parse(text.get(), nullptr, false) : nlohmann::json();
        return answer_page_message(*self, self->m_commands, parsed.is_discarded() ? nlohmann::json() : parsed);
    }();

    if (!answer) {
        webkit_script_message_reply_return_error_message(reply, answer.error().c_str());
        return TRUE;
    }
    const auto text = answer->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_from_json(jsc_value_get_context(message), text.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
    return TRUE;
}

gboolean NoteWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      NoteWindow*)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const bool link_clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    switch (decide_navigation(uri ? uri : "", type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION, link_clicked)) {
    case NavigationVerdict::load:
        webkit_policy_decision_use(decision);
        break;
    case NavigationVerdict::open_outside:
        webkit_policy_decision_ignore(decision);
        // Nobody waits for a clicked link: a desktop without a browser leaves it unopened.
        (void)open_with_default_handler(uri);
        break;
    case NavigationVerdict::refuse:
        webkit_policy_decision_ignore(decision);
        break;
    }
    return TRUE;
}

void NoteWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, NoteWindow* self)
{
    // A page that loads again listens afresh; until it does, its events are dropped and it asks for
    // its note itself.
    if (event == WEBKIT_LOAD_STARTED)
        self->forget_listeners();
}

void NoteWindow::forget_listeners()
{
    m_listened_events.clear();
    m_sent_placement = nullptr;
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
    return FALSE;
}

gboolean NoteWindow::on_focus_in(GtkWidget*, GdkEventFocus*, NoteWindow* self)
{
    self->notify(WindowEvent::focus_gained);
    return FALSE;
}

gboolean NoteWindow::on_focus_out(GtkWidget*, GdkEventFocus*, NoteWindow* self)
{
    self->notify(WindowEvent::focus_lost);
    return FALSE;
}

gboolean NoteWindow::on_delete(GtkWidget*, GdkEvent*, NoteWindow* self)
{
    // The window is never destroyed: what closing means for the note is for the window's handlers
    // to decide, once the page has saved what it holds.
    WebKitWebView* const views[] = {self->m_web_view.get()};
    save_pages_then(views, [lifetime = std::weak_ptr(self->m_lifetime)] {
        if (auto window = lifetime.lock())
            (*window)->notify(WindowEvent::close_requested);
    });
    return TRUE;
}

void NoteWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, NoteWindow* self)
{
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        return;
    self->m_page_ended = true;
    self->forget_listeners();
    if (self->m_on_web_process_ended)
        self->m_on_web_process_ended(reason);
}



gboolean NoteWindow::on_configure(GtkWidget*, GdkEventConfigure*, NoteWindow* self)
{
    self->schedule_placement_update();
    return FALSE;
}

void NoteWindow::on_scale_factor(GObject*, GParamSpec*, NoteWindow* self)
{
    self->schedule_placement_update();
}

Status open_with_default_handler(const std::string& url)
{
    GError* raw_error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw_error))
        return {};
    GErrorPtr error(raw_error);
    return fail("cannot open \"" + url + "\": " + error->message);
}

}
