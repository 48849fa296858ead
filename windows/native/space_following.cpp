/*
 * Sets up one note window for every workspace: it checks the window, then asks for its hints,
 * tracker, mark and raise.
 */
#include "windows/native/space_following.h"

#include "shell/gtk/note/window_manager_hints.h"
#include "windows/native/mouse_tracker.h"
#include "windows/native/workspace_observer.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

using namespace pellora::native;

namespace {

bool refuse(const char* reason)
{
    g_warning("Pellora could not configure workspace behavior: %s", reason);
    return false;
}

}

extern "C" bool pellora_enable_space_following(GtkWindow* window)
{
    if (window == nullptr)
        return false;
    if (!GTK_IS_WINDOW(window))
        return refuse("the object is not a GTK window");
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    // The workspace observer uses X11 atoms and root window events, so any other display is
    // refused before anything is changed.
    if (!GDK_IS_X11_DISPLAY(display))
        return refuse("the window is not on an X11 display");

    pellora::shell::gtk::request_note_window_hints(window, true);
    ensure_mouse_tracker(window);
    mark_note_window(window);
    ensure_workspace_observer(display);
    // Has no effect until the window is visible and reported as above; later workspace switches
    // raise it again.
    raise_if_floating(window);
    return true;
}
