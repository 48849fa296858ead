/*
 * Passes pointer states to one callback through a filter that drops repeats. Crossings come
 * straight to crossed(), while start() queues a reading of the pointer's position that ends there
 * too. The window's data holds a bare pointer to the tracker, cleared by the destructor, so the
 * window must still exist then.
 */
#include "shell/gtk/note/pointer_tracker.h"

#include "shell/gtk/note/pointer_crossing.h"

namespace pellora::shell::gtk {

namespace {

constexpr const char* tracker_key = "pellora-pointer-tracker";

bool pointer_over(GtkWindow* window)
{
    // A window not yet realized has no GdkWindow and counts as outside.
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
    return point_in_window(gdk_window, x, y);
}

}

PointerTracker::PointerTracker(GtkWindow* window, std::function<void(bool inside)> tell)
    : m_window(window)
    , m_tell(std::move(tell))
{
    g_object_set_data(G_OBJECT(m_window), tracker_key, this);
}

PointerTracker::~PointerTracker()
{
    g_object_set_data(G_OBJECT(m_window), tracker_key, nullptr);
}

void PointerTracker::crossed(bool inside)
{
    // A crossing that comes first settles the first state, so the queued reading is dropped.
    m_first_report.cancel();
    if (m_presence.update(inside))
        m_tell(inside);
}

void PointerTracker::start()
{
    if (!told() && !m_first_report.scheduled())
        m_first_report.when_idle([this] { crossed(pointer_over(m_window)); });
}

void start_pointer_tracker(GtkWindow* window)
{
    if (auto* tracker = static_cast<PointerTracker*>(g_object_get_data(G_OBJECT(window), tracker_key)))
        tracker->start();
}

}
