/*
 * Shows a desktop notification through libnotify, starting the library on first use and turning
 * its failures into a Status with a readable message.
 */
#include "shell/gtk/desktop_facilities.h"
#include "shell/gtk/gobject.h"

#include <libnotify/notify.h>

#include <string>

namespace pellora::shell::gtk {

Status show_desktop_notification(std::string_view app_name, const Notification& notification)
{
    // libnotify names every notification after the application it was initialised with.
    if (!notify_is_initted() && !notify_init(std::string(app_name).c_str()))
        return fail("Notifications are unavailable: libnotify could not start");

    // The new notification belongs to the caller; it is released on every return.
    auto shown = GObjectPtr<NotifyNotification>::adopt(
        notify_notification_new(notification.title.c_str(), notification.body.c_str(), nullptr));
    // Freed when the function ends, after its message has been copied into the result.
    g_autoptr(GError) error = nullptr;
    if (!notify_notification_show(shown.get(), &error))
        return fail(std::string("Notification not shown: ") + (error ? error->message : "unknown error"));
    return {};
}

}
