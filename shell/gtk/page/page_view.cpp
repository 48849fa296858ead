#include "shell/gtk/page/page_view.h"

#include "shell/gtk/page/page_address.h"

#include <utility>

namespace pellora::shell::gtk {

namespace {

constexpr const char* message_handler_name = "pellora";
// Tells the page that it is loaded ahead of need and waits for its window.
constexpr const char* standby_fragment = "#standby";

// The functions the page defines for the window (page/src/bridge.ts); a page that has none yet
// answers null.
// Arguments reach the function as its own variables, and only numbers and strings do: the place
// comes field by field, its direction as a number.
constexpr const char* shown_script =
    "return window.__pelloraShown ? window.__pelloraShown(typeof scrollTop === 'number'"
    " ? {scrollTop, selectionStart, selectionEnd, backward: backward === 1} : undefined) : null;";
constexpr const char* settle_script = "return window.__pelloraSettle ? window.__pelloraSettle() : null;";
constexpr const char* drop_script = "window.__pelloraDrop && window.__pelloraDrop(text);";
constexpr const char* press_script = "window.__pelloraPress && window.__pelloraPress(name);";
constexpr const char* inputs_taken_script =
    "return window.__pelloraInputsTaken ? window.__pelloraInputsTaken(keys, presses) : null;";
// A page given its window while it still loads may not have run its script yet when its load is
// reported finished: the word is left for the script to find (page/src/standby.ts).
constexpr const char* start_script =
    "if (window.__pelloraStart) window.__pelloraStart(); else window.__pelloraStartAsked = true;";
constexpr const char* focus_editor_script = "window.__pelloraFocusEditor && window.__pelloraFocusEditor();";
// The page as the pointer finds it: toolbar and status line shown at once, their fade finished
// (the page's policy allows no style of ours, but finishing its transitions is allowed); and back as
// it was.
constexpr const char* pointer_look_on_script =
    "const root = document.documentElement;"
    "window.__pelloraPointerInside = root.classList.contains('is-native-pointer-inside');"
    "root.classList.add('is-native-pointer-inside');"
    "document.getAnimations().forEach((fade) => fade.finish());";
constexpr const char* pointer_look_off_script =
    "document.documentElement.classList.toggle('is-native-pointer-inside', !!window.__pelloraPointerInside);"
    "delete window.__pelloraPointerInside;";

int whole_number(JSCValue* object, const char* property)
{
    auto value = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(object, property));
    return value && jsc_value_is_number(value.get()) ? jsc_value_to_int32(value.get()) : 0;
}

bool truth(JSCValue* object, const char* property)
{
    auto value = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(object, property));
    return value && jsc_value_to_boolean(value.get());
}

// The page's answer to settle: {settled, place: {scrollTop, selectionStart, selectionEnd, backward}}.
std::optional<EditorPlace> place_in(JSCValue* answer)
{
    auto place = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(answer, "place"));
    if (!place || !jsc_value_is_object(place.get()))
        return std::nullopt;
    return EditorPlace{whole_number(place.get(), "scrollTop"), whole_number(place.get(), "selectionStart"),
                       whole_number(place.get(), "selectionEnd"), truth(place.get(), "backward")};
}

GVariant* place_arguments(const EditorPlace& place)
{
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&arguments, "{sv}", "scrollTop", g_variant_new_int32(place.scroll_top));
    g_variant_builder_add(&arguments, "{sv}", "selectionStart", g_variant_new_int32(place.selection_start));
    g_variant_builder_add(&arguments, "{sv}", "selectionEnd", g_variant_new_int32(place.selection_end));
    g_variant_builder_add(&arguments, "{sv}", "backward", g_variant_new_int32(place.backward ? 1 : 0));
    return g_variant_builder_end(&arguments);
}

GVariant* counts_argument(unsigned keys, unsigned presses)
{
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&arguments, "{sv}", "keys", g_variant_new_int32(static_cast<gint32>(keys)));
    g_variant_builder_add(&arguments, "{sv}", "presses", g_variant_new_int32(static_cast<gint32>(presses)));
    return g_variant_builder_end(&arguments);
}

GVariant* string_argument(const char* name, const std::string& value)
{
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&arguments, "{sv}", name, g_variant_new_string(value.c_str()));
    return g_variant_builder_end(&arguments);
}

template <class Answer>
struct PendingAnswer {
    std::weak_ptr<PageView*> view;
    Answer then;
};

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
    , m_standby(prepared.standby)
{
    auto connect = [this](auto* instance, const char* signal, GCallback callback) {
        m_connections.emplace_back(instance, signal, callback, this);
    };
    connect(m_content_manager.get(), "script-message-with-reply-received::pellora", G_CALLBACK(on_page_message));
    connect(m_web_view.get(), "decide-policy", G_CALLBACK(on_decide_policy));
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
    webkit_web_view_evaluate_javascript(m_web_view.get(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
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

void PageView::call_page(const char* body, GVariant* arguments, std::function<void(JSCValue*)> then)
{
    using Pending = PendingAnswer<std::function<void(JSCValue*)>>;
    webkit_web_view_call_async_javascript_function(
        m_web_view.get(), body, -1, arguments, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            auto value = GObjectPtr<JSCValue>::adopt(
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
            if (!pending->view.expired())
                pending->then(value.get());
        },
        new Pending{m_lifetime, std::move(then)});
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
    call_page(shown_script, place ? place_arguments(*place) : nullptr, [then = std::move(then)](JSCValue*) { then(); });
}

void PageView::when_inputs_taken(unsigned keys, unsigned presses, std::function<void()> then)
{
    call_page(inputs_taken_script, counts_argument(keys, presses), [then = std::move(then)](JSCValue*) { then(); });
}

void PageView::settle(std::function<void(bool, std::optional<EditorPlace>)> then)
{
    if (!m_loaded || m_ended) {
        then(false, std::nullopt);
        return;
    }
    call_page(settle_script, nullptr, [then = std::move(then)](JSCValue* answer) {
        if (!answer || !jsc_value_is_object(answer)) {
            then(false, std::nullopt);
            return;
        }
        then(truth(answer, "settled"), place_in(answer));
    });
}

void PageView::drop_text(const std::string& text)
{
    call_page(drop_script, string_argument("text", text), [](JSCValue*) {});
}

void PageView::press_button(const std::string& name)
{
    call_page(press_script, string_argument("name", name), [](JSCValue*) {});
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
        run_pointer_presence_script();
}

void PageView::run_pointer_presence_script()
{
    webkit_web_view_evaluate_javascript(m_web_view.get(), pointer_presence_script(*m_pointer_inside), -1, nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

void PageView::focus_editor()
{
    webkit_web_view_evaluate_javascript(m_web_view.get(), focus_editor_script, -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
}

void PageView::take_pointer_look_picture(std::function<void(SurfacePtr)> then)
{
    call_page(pointer_look_on_script, nullptr, [this, then = std::move(then)](JSCValue*) mutable {
        take_picture([this, then = std::move(then)](SurfacePtr picture) {
            call_page(pointer_look_off_script, nullptr, [](JSCValue*) {});
            then(std::move(picture));
        });
    });
}

void PageView::take_picture(std::function<void(SurfacePtr)> then)
{
    using Pending = PendingAnswer<std::function<void(SurfacePtr)>>;
    webkit_web_view_get_snapshot(
        m_web_view.get(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            SurfacePtr picture(webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
            if (!pending->view.expired())
                pending->then(std::move(picture));
        },
        new Pending{m_lifetime, std::move(then)});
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

gboolean PageView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    PageView*)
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
        webkit_web_view_evaluate_javascript(m_web_view.get(), start_script, -1, nullptr, nullptr, nullptr, nullptr,
                                            nullptr);
    m_loaded = true;
    if (m_pointer_inside)
        run_pointer_presence_script();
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

Status open_with_default_handler(const std::string& url)
{
    GError* raw_error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw_error))
        return {};
    GErrorPtr error(raw_error);
    return fail("cannot open \"" + url + "\": " + error->message);
}

}
