// The notes list, built in-process on an X display (Xvfb, see bench/README.md): how soon it is on
// screen with 1,000 notes, and how soon a keystroke in its search field shows the narrowed list with
// 10,000 notes. A frame counts once the window's frame clock has painted it. Beside the first frame
// the last one is given, once no further frame follows within 50 ms: once the window is active the
// theme fades its backdrop look out, drawing frames for another 300 ms.

#include "bench/sample_notes.h"
#include "shell/gtk/notes_list/notes_list_window.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace pellora;
using namespace pellora::bench;
using namespace pellora::shell;
using namespace pellora::shell::gtk;
using Clock = std::chrono::steady_clock;

namespace {

struct FrameWatch {
    Clock::time_point first_paint{};
    Clock::time_point last_paint{};
    int paints = 0;
};

struct Frames {
    double first_ms;
    double last_ms;
};

// Runs the main loop until the mapped window has painted a frame after `from` and none follows
// within 50 ms; gives the times of the first and the last frame since `from`.
Frames frames_after(GtkWidget* window, Clock::time_point from)
{
    FrameWatch watch;
    GdkFrameClock* clock = gdk_window_get_frame_clock(gtk_widget_get_window(window));
    const gulong id = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, FrameWatch* seen) {
                                           seen->last_paint = Clock::now();
                                           if (seen->paints == 0)
                                               seen->first_paint = seen->last_paint;
                                           ++seen->paints;
                                       }),
                                       &watch);
    while (watch.paints == 0 || !gtk_widget_get_mapped(window))
        g_main_context_iteration(nullptr, TRUE);
    for (int seen = watch.paints;;) {
        const auto quiet_until = Clock::now() + std::chrono::milliseconds(50);
        while (Clock::now() < quiet_until && watch.paints == seen)
            if (!g_main_context_iteration(nullptr, FALSE))
                g_usleep(500);
        if (watch.paints == seen)
            break;
        seen = watch.paints;
    }
    g_signal_handler_disconnect(clock, id);
    const auto since = [from](Clock::time_point at) { return std::chrono::duration<double, std::milli>(at - from).count(); };
    return {since(watch.first_paint), since(watch.last_paint)};
}

void put_key(GtkWidget* window, guint keyval)
{
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    GdkKeymapKey* keys = nullptr;
    gint found = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &found)
        && found > 0) {
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        event->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(event);
    gdk_event_free(event);
}

NotesListSetup setup_for(const std::vector<Note>& notes)
{
    return {{[&notes] { return notes; }, [](NoteListAction, const std::vector<std::string>&) -> Status { return {}; }},
            [](GtkWidget*) -> guint32 { return GDK_CURRENT_TIME; },
            [](GtkWidget*, guint32) {}};
}

void report(const char* what, const std::vector<Frames>& runs)
{
    const auto figures = [&runs](double Frames::*member) {
        std::vector<double> sorted;
        for (const Frames& run : runs)
            sorted.push_back(run.*member);
        std::ranges::sort(sorted);
        return sorted;
    };
    const auto first = figures(&Frames::first_ms);
    const auto last = figures(&Frames::last_ms);
    std::printf("%s (%zu runs)\n  first frame: median %6.1f ms  p95 %6.1f ms  max %6.1f ms\n"
                "  last frame:  median %6.1f ms  p95 %6.1f ms\n",
                what, runs.size(), at_share(first, 0.5), at_share(first, 0.95), first.back(), at_share(last, 0.5), at_share(last, 0.95));
}

}

int main(int argc, char** argv)
{
    ::setenv("GDK_BACKEND", "x11", 1);
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "notes_list_bench: no X display\n");
        return 1;
    }

    // (a) The list opened with 1,000 notes, each time a new window as on its first opening.
    const auto thousand = make_notes(1000);
    std::vector<Frames> opening;
    for (int run = 0; run < 15; ++run) {
        NotesListWindow list(setup_for(thousand));
        const auto asked = Clock::now();
        list.show();
        opening.push_back(frames_after(list.window(), asked));
    }
    report("the list shown with 1,000 notes, from show()", opening);

    // (b) Keystrokes in the search field with 10,000 notes: a query typed, then partly taken back.
    const auto ten_thousand = make_notes(10000);
    NotesListWindow list(setup_for(ten_thousand));
    list.show();
    (void)frames_after(list.window(), Clock::now());
    std::vector<guint> keys;
    for (char typed : std::string("weekly meeting notes"))
        keys.push_back(typed == ' ' ? GDK_KEY_space : gdk_unicode_to_keyval(static_cast<guint32>(typed)));
    keys.insert(keys.end(), 10, GDK_KEY_BackSpace);
    std::vector<Frames> keystrokes;
    for (guint key : keys) {
        const auto pressed = Clock::now();
        put_key(list.window(), key);
        keystrokes.push_back(frames_after(list.window(), pressed));
    }
    std::printf("search field now \"%s\"\n", gtk_entry_get_text(GTK_ENTRY(list.search_entry())));
    report("a keystroke in the search field with 10,000 notes, from the key event", keystrokes);
    return 0;
}
