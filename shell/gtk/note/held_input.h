#pragma once

// The hand-over: keys, presses, text dropped and buttons a screen reader pressed on a note coming
// back are held until its page shows, then handed to the page as though they came now, in the order
// of hand_over_queue.h; a press on the toolbar's strip moves the window instead; and a save of the
// page waits until the page has taken them. The note's face decides what is held; the note window
// owns this and carries those decisions out through it. Main thread only.

#include "shell/gtk/glib/main_loop_source.h"
#include "shell/gtk/note/hand_over_queue.h"
#include "shell/note_face.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace pellora::shell::gtk {

class PageView;

class HeldInput {
public:
    // Asks the note's face what becomes of a key or press: gives whether the face held it or moved
    // the window with it, so that the page does not get it now.
    using AskFace = std::function<bool(NoteFace::Event, GdkEvent&)>;

    HeldInput(GtkWindow* window, AskFace ask_face);
    HeldInput(const HeldInput&) = delete;
    HeldInput& operator=(const HeldInput&) = delete;

    // A key, a press or the pointer's motion with the first button down, on the window or its
    // page's view; gives whether it was kept from the page: held, or moving the window.
    bool take(GdkEvent& event);

    // The face's decisions.
    void hold(const GdkEvent& event);
    void hold_drop(std::string text);
    void hold_button_press(std::string name);
    // The window manager moves the window with the pointer, from the press.
    void move_window(const GdkEventButton& press, guint32 time);
    // With the press held last, which the page never gets.
    void move_window_from_held(guint32 time);
    // The page has shown: what is held goes to it.
    void hand_over();
    // Nothing held will reach a page.
    void drop();

    // The page input goes to from now on; it has taken nothing yet.
    void page_made(PageView& page);
    // The page goes: what it was still to be handed goes with it, as the keys it had taken do.
    // Input held for a page still to come waits for the next.
    void page_gone();
    [[nodiscard]] bool holds_any() const { return m_queue.holds_any(); }

    // The page saves what it holds once it has taken what is held for it; `done` follows.
    void save_page_then(std::function<void()> done);

private:
    using HeldEvent = std::unique_ptr<GdkEvent, decltype(&gdk_event_free)>;
    struct DroppedText {
        std::string text;
    };
    struct ButtonPress {
        std::string name;
    };
    using Input = std::variant<HeldEvent, DroppedText, ButtonPress>;

    [[nodiscard]] bool in_drag_strip(const GdkEventButton& press) const;
    // Gives whether the motion belongs to a press held on the toolbar's strip: far enough, it drags.
    bool drag_held_strip_press(GdkEvent& motion);
    [[nodiscard]] HeldEvent take_held_strip_press();
    void hand_over_round();
    void hand_over(Input& input);
    // A held press goes to the page's view, wherever it was made.
    void aim_at_page(GdkEvent& event) const;

    GtkWindow* m_window;
    AskFace m_ask_face;
    PageView* m_page = nullptr;
    HandOverQueue<Input> m_queue;
    bool m_replaying = false;  // a held event is on its way to the page, through the window's own handlers
    MainLoopSource m_patience;
    // The window manager moves the window for the press: its release is not the page's either.
    bool m_moving = false;
    // The press held last was made here, on the strip of a toolbar the picture showed, and is still
    // down.
    struct StripPress {
        double x_root;
        double y_root;
    };
    std::optional<StripPress> m_strip_press;
};

}
