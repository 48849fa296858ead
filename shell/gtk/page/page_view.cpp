#include "shell/gtk/page/page_view.h"

#include "shell/gtk/page/page_address.h"

#include <utility>

namespace pellora::shell::gtk {

namespace {

constexpr const char* message_handler_name = "pellora";
// Tells the page that it is loaded ahead of need and waits for its window.
constexpr const char* standby_fragment = "#standby";

}

PreparedView prepare_view(const WebViewSetup& setup, WebKitWebView* related_view, const std::string& page_uri,
                          bool standby)
{
    PreparedView prepared;
    prepared.content_manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    auto* view = related_view
        ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related_view, "settings", setup.settings,
                       "user-content-manager", prepared.content_manager.get(), nullptr)
        : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", setup.context, "settings", setup.settings,
                       "user-content-manager", prepared.content_manager.get(), nullptr);
    prepared.view = GObjectPtr<WebKitWebView>::share(WEBKIT_WEB_VIEW(view));
    prepared.standby = standby;
    webkit_web_view_load_uri(prepared.view.get(), (standby ? page_uri + standby_fragment : page_uri).c_str());
    return prepared;
}

PageView::PageView(PageHost& host, GtkOverlay* overlay, PreparedView prepared, bool transparent,
                   const WebViewSetup& setup)
    : m_host(host)
    , m_overlay(overlay)
    , m_commands(setup.commands)
    , m_on_web_process_ended(setup.on_web_process_ended)
    , m_content_manager(std::move(prepared.content_manager))
    , m_web_view(std::move(prepared.view))
    , m_door(m_web_view.get())
    , m_requests(m_web_view.get())
    , m_standby(prepared.standby)
{
    auto connect = [this](auto* instance, const char* signal, GCallback callback) {
        m_connections.emplace_back(instance, signal, callback, this);
    };
    connect(m_content_manager.get(), "script-message-with-reply-received::pellora", G_CALLBACK(on_page_message));
    connect(m_web_view.get(), "load-changed", G_CALLBACK(on_load_changed));
    connect(m_web_view.get(), "web-process-terminated", G_CALLBACK(on_web_process_terminated));
    connect(m_web_view.get(), "button-press-event", G_CALLBACK(on_pointer));
    connect(m_web_view.get(), "button-release-event", G_CALLBACK(on_pointer));
    connect(m_web_view.get(), "motion-notify-event", G_CALLBACK(on_pointer));
    // Registered only once the handler is connected, so no message arrives unanswered. A page on
    // standby has sent none: it starts only when it is given its window, below.
    webkit_user_content_manager_register_script_message_handler_with_reply(m_content_manager.get(),
                                                                           message_handler_name, nullptr);
    if (transparent) {
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(m_web_view.get(), &clear);
    }

    // The main child, under a picture and the resize edges laid over it.
    gtk_container_add(GTK_CONTAINER(m_overlay), GTK_WIDGET(m_web_view.get()));
    gtk_widget_show(GTK_WIDGET(m_web_view.get()));
    if (m_standby && !webkit_web_view_is_loading(m_web_view.get()))
        loaded();
}

PageView::~PageView()
{
    m_connections.clear();
    gtk_container_remove(GTK_CONTAINER(m_overlay), GTK_WIDGET(m_web_view.get()));
}

void PageView::deliver_event(const std::string& event, const std::string& script)
{
    if (!m_listened_events.contains(event))
        return;
    m_requests.run_script(script);
}

void PageView::listen(const std::string& event)
{
    m_listened_events.insert(event);
    if (event == placement_event) {
        m_sent_placement = nullptr;
        schedule_placement_update();
    }
}

void PageView::unlisten(const std::string& event)
{
    m_listened_events.erase(event);
}

void PageView::schedule_placement_update()
{
    // A drag configures the window many times a second; the page needs only where it came to rest.
    if (m_placement_update.scheduled() || !m_listened_events.contains(placement_event))
        return;
    m_placement_update.when_idle([this] { send_placement(); });
}

void PageView::send_placement()
{
    auto placement = read_placement(m_host);
    if (!placement || *placement == m_sent_placement)
        return;
    if (auto script = event_script(placement_event, placement->dump()); script) {
        deliver_event(std::string(placement_event), *script);
        m_sent_placement = std::move(*placement);
    }
}

void PageView::forget_listeners()
{
    m_listened_events.clear();
    m_sent_placement = nullptr;
}

void PageView::when_shown(const std::optional<EditorPlace>& place, std::function<void()> then)
{
    // Before the page's script has run, the call would find nothing to answer it: the load's end
    // does not mean it has (seen after its web process was replaced), the page's first message does.
    if (!m_started) {
        m_waiting_for_start.push_back(
            [this, place, then = std::move(then)]() mutable { when_shown(place, std::move(then)); });
        return;
    }
    m_requests.show(place, std::move(then));
}

void PageView::when_inputs_taken(unsigned keys, unsigned presses, std::function<void()> then)
{
    m_requests.inputs_taken(keys, presses, std::move(then));
}

void PageView::settle(std::function<void(bool, std::optional<EditorPlace>)> then)
{
    if (!m_loaded || m_ended) {
        then(false, std::nullopt);
        return;
    }
    m_requests.settle(std::move(then));
}

void PageView::drop_text(const std::string& text)
{
    m_requests.drop_text(text);
}

void PageView::press_button(const std::string& name)
{
    m_requests.press_button(name);
}

void PageView::hold_pointer(std::function<bool(GdkEvent*)> hold)
{
    m_hold_press = std::move(hold);
}

gboolean PageView::on_pointer(GtkWidget*, GdkEvent* event, PageView* self)
{
    return self->m_hold_press && self->m_hold_press(event);
}

void PageView::tell_pointer_inside(bool inside)
{
    m_pointer_inside = inside;
    // A page still loading hears it once loaded.
    if (m_loaded)
        m_requests.tell_pointer_inside(inside);
}

void PageView::focus_editor()
{
    m_requests.focus_editor();
}

void PageView::take_pointer_look_picture(std::function<void(SurfacePtr)> then)
{
    m_requests.take_pointer_look_picture(std::move(then));
}

void PageView::take_picture(std::function<void(SurfacePtr)> then)
{
    m_requests.take_picture(std::move(then));
}

gboolean PageView::on_page_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                   PageView* self)
{
    self->started();
    auto answer = [&]() -> Result<nlohmann::json> {
        // Only our own pages reach the bridge: no other address ever loads in the view.
        const char* uri = webkit_web_view_get_uri(self->m_web_view.get());
        if (!uri || !is_page_uri(uri))
            return fail("only Pellora's own pages may call the shell");
        GCharPtr text(jsc_value_to_json(message, 0));
        auto parsed = text ? nlohmann::json::parse(text.get(), nullptr, false) : nlohmann::json();
        return answer_page_message(self->m_host, self->m_commands, parsed.is_discarded() ? nlohmann::json() : parsed);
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

void PageView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, PageView* self)
{
    // A page that loads again listens afresh; until it does, its events are dropped and it asks for
    // its note itself.
    if (event == WEBKIT_LOAD_STARTED) {
        self->m_loaded = false;
        self->m_started = false;
        self->forget_listeners();
    }
    if (event == WEBKIT_LOAD_FINISHED)
        self->loaded();
}

void PageView::loaded()
{
    // Loaded ahead of need, the page starts once it is in its window; the call runs it once.
    if (m_standby)
        m_requests.start();
    m_loaded = true;
    if (m_pointer_inside)
        m_requests.tell_pointer_inside(*m_pointer_inside);
}

void PageView::started()
{
    if (std::exchange(m_started, true))
        return;
    for (auto& waiting : std::exchange(m_waiting_for_start, {}))
        waiting();
}

void PageView::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, PageView* self)
{
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        return;
    self->m_ended = true;
    self->forget_listeners();
    if (self->m_on_web_process_ended)
        self->m_on_web_process_ended(reason);
}

}
