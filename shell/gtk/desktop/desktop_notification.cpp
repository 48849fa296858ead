#include "shell/gtk/desktop/desktop_facilities.h"

#include "config/app_config.h"
#include "shell/gtk/glib/gobject.h"
#include "shell/gtk/desktop/notification_text.h"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace pellora::shell::gtk {

namespace {

constexpr const char* server_name = "org.freedesktop.Notifications";
constexpr const char* server_path = "/org/freedesktop/Notifications";
// A server that never answers costs one line on standard error after this, never a frozen note.
constexpr gint64 answer_deadline_us = 5 * G_USEC_PER_SEC;

// One notification on its way: first the server's capabilities, then the notification itself,
// both within one deadline.
struct Delivery {
    GObjectPtr<GDBusConnection> connection;
    Notification notification;
    gint64 deadline_us = 0;
};

// Calls the server without waiting; the callback owns the delivery again.
void call_server(std::unique_ptr<Delivery> delivery, const char* method, GVariant* arguments,
                 const GVariantType* reply_type, GAsyncReadyCallback callback)
{
    // Never zero, which would mean GDBus's own default of 25 s.
    const auto timeout_ms = std::max<gint64>(1, (delivery->deadline_us - g_get_monotonic_time()) / 1000);
    GDBusConnection* connection = delivery->connection.get();
    g_dbus_connection_call(connection, server_name, server_path, server_name, method, arguments, reply_type,
                           G_DBUS_CALL_FLAGS_NONE, static_cast<int>(timeout_ms), nullptr, callback,
                           delivery.release());
}

// The reply, or null after reporting why there is none: nobody waits for the outcome any more.
GVariantPtr finish_call(GObject* connection, GAsyncResult* result)
{
    GError* raw_error = nullptr;
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &raw_error));
    if (!reply) {
        const GErrorPtr error(raw_error);
        g_dbus_error_strip_remote_error(error.get());
        std::cerr << "notification not shown: " << error->message << "\n" << std::flush;
    }
    return reply;
}

void on_notified(GObject* connection, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
    (void)finish_call(connection, result);
}

GVariant* notify_arguments(const Notification& notification, const std::vector<std::string>& capabilities)
{
    const std::string body = notification_body(notification.body, capabilities);
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE_VARDICT);
    // Lets the server find the program's desktop entry, and with it its name and icon.
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(std::string(config::identifier()).c_str()));
    g_variant_builder_add(&hints, "{sv}", "sender-pid", g_variant_new_int64(getpid()));
    // No replaced notification, no icon of its own, no actions, the server's own expiry.
    return g_variant_new("(susss@asa{sv}i)", std::string(config::product_name()).c_str(), 0u, "",
                         notification.title.c_str(), body.c_str(), g_variant_new_strv(nullptr, 0), &hints, -1);
}

void on_capabilities(GObject* connection, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
    const auto reply = finish_call(connection, result);
    if (!reply)
        return;
    std::vector<std::string> capabilities;
    const GVariantPtr names(g_variant_get_child_value(reply.get(), 0));
    for (gsize at = 0; at < g_variant_n_children(names.get()); ++at) {
        const gchar* name = nullptr;
        g_variant_get_child(names.get(), at, "&s", &name);
        capabilities.emplace_back(name);
    }

    GVariant* arguments = notify_arguments(delivery->notification, capabilities);
    call_server(std::move(delivery), "Notify", arguments, G_VARIANT_TYPE("(u)"), on_notified);
}

}

Status show_desktop_notification(const Notification& notification)
{
    // The session connection is shared and already open: the application registered on it.
    GError* raw_error = nullptr;
    auto connection = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
    if (!connection)
        return fail(std::string("Notification not shown: ") + GErrorPtr(raw_error)->message);
    // Asked every time: a server that restarts, or another that takes its place, may read markup or not.
    call_server(std::make_unique<Delivery>(Delivery{std::move(connection), notification,
                                                    g_get_monotonic_time() + answer_deadline_us}),
                "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"), on_capabilities);
    return {};
}

}
