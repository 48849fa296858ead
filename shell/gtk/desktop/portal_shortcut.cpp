/*
 * Asks the desktop portal over D-Bus to bind one global shortcut, and turns to the caller's
 * fallback when that fails. Control moves through main loop callbacks: bind_portal_shortcut starts
 * create_session, its answer reaches on_session_created, which subscribes to the key signals and
 * sends the bind request, and on_bound checks that request's answer. From then on heard passes key
 * states to the handler. A failure on the way ends in fall_back, which acts once and keeps the
 * grab it is given. GDBus holds raw pointers to the object, so its destructor has to cut off both
 * the pending call and the subscriptions.
 */
#include "shell/gtk/desktop/portal_shortcut.h"

#include "shell/accelerator.h"
#include "shell/gtk/glib/gobject.h"

#include <gio/gio.h>

#include <cstdio>
#include <string>
#include <utility>

namespace pellora::shell::gtk {

namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* shortcuts_interface = "org.freedesktop.portal.GlobalShortcuts";
// Sent as handle_token with both requests and used as the last element of request_path, so the two
// uses must stay equal. One token serves both because the first request's subscription is gone
// before the second is made.
constexpr const char* token = "pellora";

// A session of the portal's global shortcuts: created, then the one shortcut bound in it. Every
// portal request answers twice: the call gives the request's path at once, and the request's
// Response signal carries the answer later, so the signal is listened for before the call is made.
class PortalShortcut final : public GlobalShortcutGrab {
public:
    // Sends nothing yet. m_accelerator is parsed from m_shortcut after the move, which works
    // because m_shortcut is declared before it. A failed parse is kept, not reported: the portal
    // then gets no preferred trigger.
    PortalShortcut(GDBusConnection* connection, GlobalShortcut shortcut, ShortcutHandler handler,
                   ShortcutFallback fallback)
        : m_connection(GObjectPtr<GDBusConnection>::share(connection))
        , m_shortcut(std::move(shortcut))
        , m_accelerator(parse_accelerator(m_shortcut.accelerator))
        , m_handler(std::move(handler))
        , m_fallback(std::move(fallback))
        , m_cancellable(GObjectPtr<GCancellable>::adopt(g_cancellable_new()))
    {
    }

    ~PortalShortcut() override
    {
        // A cancelled call still runs on_called later, when this object no longer exists; the
        // cancelled error is what tells on_called to leave the pointer alone.
        g_cancellable_cancel(m_cancellable.get());
        unsubscribe();
    }

    void create_session()
    {
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token));
        g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(token));
        request("CreateSession", g_variant_new("(a{sv})", &options), &PortalShortcut::on_session_created);
    }

    // Runs its body once, however many failures arrive, so the fallback is not asked for a second
    // grab. Without a session bus it is called straight from bind_portal_shortcut.
    void fall_back(const std::string& reason)
    {
        if (m_fallen_back)
            return;
        m_fallen_back = true;
        unsubscribe();
        const std::string keys = m_accelerator ? describe(*m_accelerator) : m_shortcut.accelerator;
        std::fprintf(stderr,
                     "global shortcut: the desktop portal did not bind %s (%s); it works only while a note has the "
                     "focus. Bind \"pellora --new-note\" in the desktop's keyboard settings to make a note from "
                     "anywhere.\n",
                     keys.c_str(), reason.c_str());
        auto grab = m_fallback();
        if (!grab)
            std::fprintf(stderr, "global shortcut unavailable: %s\n", grab.error().c_str());
        else
            m_grab = std::move(*grab);
    }

private:
    using Answer = void (PortalShortcut::*)(GVariant* results);

    // One request at a time: m_answer and m_response hold a single pending request, and a second
    // call before the Response would overwrite both.
    void request(const char* method, GVariant* parameters, Answer answer)
    {
        m_answer = answer;
        m_response = g_dbus_connection_signal_subscribe(m_connection.get(), portal_name, "org.freedesktop.portal.Request",
                                                        "Response", request_path().c_str(), nullptr,
                                                        G_DBUS_SIGNAL_FLAGS_NONE, on_response, this, nullptr);
        // The default timeout covers only the reply that carries the request's path. The wait for
        // the Response signal, which may depend on the user, has no deadline here.
        g_dbus_connection_call(m_connection.get(), portal_name, portal_path, shortcuts_interface, method, parameters,
                               G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, m_cancellable.get(), on_called, this);
    }

    void unsubscribe()
    {
        // Ids of zero are skipped, so this does nothing when there was no connection to subscribe
        // on. Setting each id to zero lets fall_back and the destructor both call it.
        for (guint* subscription : {&m_response, &m_activated, &m_deactivated})
            if (*subscription)
                g_dbus_connection_signal_unsubscribe(m_connection.get(), std::exchange(*subscription, 0));
    }

    // Where the portal answers a request made with our token.
    std::string request_path() const
    {
        // A unique name such as ":1.42" loses its colon and has its dots replaced, giving
        // "/org/freedesktop/portal/desktop/request/1_42/pellora".
        std::string sender = g_dbus_connection_get_unique_name(m_connection.get()) + 1;
        for (char& c : sender)
            if (c == '.')
                c = '_';
        return std::string(portal_path) + "/request/" + sender + "/" + token;
    }

    static void on_called(GObject* connection, GAsyncResult* result, gpointer data)
    {
        GError* raw_error = nullptr;
        // The returned path is dropped, since request_path has already worked it out; success here
        // only means that the Response is still to come.
        if (GVariantPtr(g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &raw_error)))
            return;
        GErrorPtr error(raw_error);
        // The object may be destroyed by the time a cancelled call reports, so data is read only
        // for other errors.
        if (!g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
            static_cast<PortalShortcut*>(data)->fall_back(error->message);
    }

    static void on_response(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                            gpointer data)
    {
        auto* self = static_cast<PortalShortcut*>(data);
        // Must come before the answer runs: on_session_created makes the next request, which
        // stores a new id in m_response, and unsubscribing afterwards would remove that one.
        g_dbus_connection_signal_unsubscribe(self->m_connection.get(), std::exchange(self->m_response, 0));
        // Anyone on the bus can send a signal: its form is checked before a single value is read.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
            self->fall_back("the desktop answered in a form it does not define");
            return;
        }
        guint32 response = 0;
        GVariant* results = nullptr;
        g_variant_get(parameters, "(u@a{sv})", &response, &results);
        // The "@" format hands over a reference, released on return; strings the answer methods
        // borrow from results last only until then.
        const GVariantPtr owned_results(results);
        if (response == 0)
            (self->*self->m_answer)(results);
        else
            self->fall_back(response == 1 ? "the user declined it" : "the desktop refused it");
    }

    void on_session_created(GVariant* results)
    {
        const char* session = nullptr;
        if (!g_variant_lookup(results, "session_handle", "&s", &session) &&
            !g_variant_lookup(results, "session_handle", "&o", &session)) {
            fall_back("the desktop gave no shortcut session");
            return;
        }
        // Given as a string by some desktops, it goes back as an object path.
        if (!g_variant_is_object_path(session)) {
            fall_back("the desktop gave a shortcut session that is no object path");
            return;
        }
        // Copied because session points into results, while heard compares against it for as long
        // as the shortcut lives.
        m_session = session;
        // Subscribed before the bind request goes out, so that a key press right after the binding
        // is not missed.
        m_activated = listen("Activated", KeyState::pressed);
        m_deactivated = listen("Deactivated", KeyState::released);

        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(m_shortcut.description.c_str()));
        if (m_accelerator)
            g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                                  g_variant_new_string(portal_trigger(*m_accelerator).c_str()));
        GVariantBuilder shortcuts;
        g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
        // Adding a builder this way ends it and takes its contents, so properties has to be
        // complete before this line, as shortcuts has to be before the request below.
        g_variant_builder_add(&shortcuts, "(sa{sv})", m_shortcut.id.c_str(), &properties);
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token));
        request("BindShortcuts", g_variant_new("(oa(sa{sv})sa{sv})", session, &shortcuts, "", &options),
                &PortalShortcut::on_bound);
    }

    void on_bound(GVariant* results)
    {
        // Null when the entry is absent or of another type; the loop is then skipped and the
        // shortcut counts as not bound.
        const GVariantPtr bound(g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})")));
        bool ours = false;
        for (gsize i = 0; bound && i < g_variant_n_children(bound.get()); ++i) {
            const char* id = nullptr;
            g_variant_get_child(bound.get(), i, "(&s@a{sv})", &id, nullptr);
            // A successful response alone is not enough: the list must name our id.
            ours = ours || m_shortcut.id == id;
        }
        if (!ours)
            fall_back("the desktop did not bind it");
    }

    guint listen(const char* signal, KeyState state)
    {
        auto callback = state == KeyState::pressed ? on_activated : on_deactivated;
        return g_dbus_connection_signal_subscribe(m_connection.get(), portal_name, shortcuts_interface, signal,
                                                  portal_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, callback, this,
                                                  nullptr);
    }

    static void on_activated(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                             gpointer data)
    {
        static_cast<PortalShortcut*>(data)->heard(parameters, KeyState::pressed);
    }

    static void on_deactivated(GDBusConnection*, const char*, const char*, const char*, const char*,
                               GVariant* parameters, gpointer data)
    {
        static_cast<PortalShortcut*>(data)->heard(parameters, KeyState::released);
    }

    void heard(GVariant* parameters, KeyState state)
    {
        if (m_fallen_back || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})")))
            return;
        // The session is an object path, which an arg0 match of the subscription would not compare.
        const char* session = nullptr;
        const char* id = nullptr;
        g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
        // A desktop may repeat the activation while the keys are held: one press until the release.
        if (m_session != session || m_shortcut.id != id || (state == KeyState::pressed) == m_held)
            return;
        m_held = state == KeyState::pressed;
        m_handler(state);
    }

    GObjectPtr<GDBusConnection> m_connection;
    GlobalShortcut m_shortcut;
    Result<Accelerator> m_accelerator;
    ShortcutHandler m_handler;
    ShortcutFallback m_fallback;
    GObjectPtr<GCancellable> m_cancellable;
    // The method that receives the results of the request now pending.
    Answer m_answer = nullptr;
    guint m_response = 0;
    guint m_activated = 0;
    guint m_deactivated = 0;
    std::string m_session;
    // True from a press passed to the handler until its release.
    bool m_held = false;
    bool m_fallen_back = false;
    // Empty unless the fallback gave a grab, which then lives as long as this object.
    std::unique_ptr<GlobalShortcutGrab> m_grab;
};

}

// Returns before the portal has decided; later failures show only on standard error and through
// the fallback. The caller must keep the result, since destroying it ends the attempt and any
// fallback grab.
std::unique_ptr<GlobalShortcutGrab> bind_portal_shortcut(const GlobalShortcut& shortcut, ShortcutHandler handler,
                                                         ShortcutFallback fallback)
{
    GError* raw_error = nullptr;
    auto connection = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
    GErrorPtr error(raw_error);
    auto binding = std::make_unique<PortalShortcut>(connection.get(), shortcut, std::move(handler), std::move(fallback));
    if (connection)
        binding->create_session();
    else
        binding->fall_back(error->message);
    return binding;
}

}
