#include "shell/gtk/note/held_input.h"

#include "shell/gtk/page/page_save.h"
#include "shell/gtk/page/page_view.h"

#include <utility>

namespace pellora::shell::gtk {

namespace {

// The strip along the top where the page shows its toolbar, which moves the window (the card's
// border and the toolbar's row, in logical pixels). A picture shows no toolbar: a press there moves
// the note, as the toolbar would once seen.
constexpr double drag_strip_height = 38;

// How long a round waits for the page to take what it was given before the next goes anyway: a
// press on the page's scroll bar, say, never reaches the page's script.
constexpr std::chrono::milliseconds hand_over_patience{400};

bool is_key(const GdkEvent& event)
{
    return event.type == GDK_KEY_PRESS || event.type == GDK_KEY_RELEASE;
}

HeldKind kind_of(const GdkEvent& event)
{
    switch (event.type) {
    case GDK_KEY_PRESS:
        return HeldKind::key_press;
    case GDK_KEY_RELEASE:
        return HeldKind::key_release;
    case GDK_BUTTON_PRESS:
        return HeldKind::pointer_press;
    case GDK_BUTTON_RELEASE:
        return HeldKind::pointer_release;
    default:
        return HeldKind::other_pointer;
    }
}

}

HeldInput::HeldInput(GtkWindow* window, AskFace ask_face)
    : m_window(window)
    , m_ask_face(std::move(ask_face))
{
}

bool HeldInput::take(GdkEvent& event)
{
    if (event.type == GDK_MOTION_NOTIFY)
        return drag_held_strip_press(event);
    if (event.type == GDK_BUTTON_RELEASE && event.button.button == 1 && std::exchange(m_moving, false))
        return true;
    // A key handed over that the page did not take comes back from the engine, for the window.
    const bool returned_key = is_key(event) && event.key.send_event;
    if (m_queue.handing_over() && !m_replaying && !returned_key) {
        // Its turn comes after what the page is still taking.
        if (!m_ask_face(NoteFace::Event::input, event))
            hold(event);
        return true;
    }
    const bool drag = event.type == GDK_BUTTON_PRESS && event.button.button == 1 && in_drag_strip(event.button);
    const bool taken = m_ask_face(drag ? NoteFace::Event::drag_pressed : NoteFace::Event::input, event);
    m_strip_press.reset();
    if (drag && taken && !m_moving)
        m_strip_press = StripPress{event.button.x_root, event.button.y_root};
    // A key that goes on to the live page is handed to it as well: the engine queues keys behind one
    // another while a call to the page goes straight through, so a save waits until the page has it.
    if (!taken && !returned_key && m_page && event.type == GDK_KEY_PRESS)
        m_queue.key_typed_live();
    return taken;
}

void HeldInput::hold(const GdkEvent& event)
{
    m_queue.hold(HeldEvent(gdk_event_copy(&event), gdk_event_free), kind_of(event));
}

void HeldInput::hold_drop(std::string text)
{
    m_queue.hold(DroppedText{std::move(text)}, HeldKind::page_call);
}

void HeldInput::hold_button_press(std::string name)
{
    m_queue.hold(ButtonPress{std::move(name)}, HeldKind::page_call);
}

void HeldInput::move_window_from_held(guint32 time)
{
    move_window(take_held_strip_press()->button, time);
}

bool HeldInput::drag_held_strip_press(GdkEvent& motion)
{
    if (!m_strip_press || (motion.motion.state & GDK_BUTTON1_MASK) == 0)
        return false;
    // Until then the press may still be a click on the toolbar's button.
    if (gtk_drag_check_threshold(GTK_WIDGET(m_window), static_cast<int>(m_strip_press->x_root),
                                 static_cast<int>(m_strip_press->y_root), static_cast<int>(motion.motion.x_root),
                                 static_cast<int>(motion.motion.y_root)))
        (void)m_ask_face(NoteFace::Event::held_press_dragged, motion);
    return true;
}

HeldInput::HeldEvent HeldInput::take_held_strip_press()
{
    m_strip_press.reset();
    return std::get<HeldEvent>(m_queue.take_last());
}

bool HeldInput::in_drag_strip(const GdkEventButton& press) const
{
    int top = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(m_window)), nullptr, &top);
    return press.y_root - top < drag_strip_height;
}

void HeldInput::move_window(const GdkEventButton& press, guint32 time)
{
    m_moving = true;
    gtk_window_begin_move_drag(m_window, static_cast<int>(press.button), static_cast<int>(press.x_root),
                               static_cast<int>(press.y_root), time);
}

void HeldInput::hand_over()
{
    // A press on the toolbar's strip still down as the page shows is no click: it drags the window.
    // Handed over, it would reach the page too late for the window manager to take the drag.
    if (m_strip_press)
        move_window(take_held_strip_press()->button, GDK_CURRENT_TIME);
    m_queue.start();
    hand_over_round();
}

void HeldInput::hand_over_round()
{
    while (auto input = m_queue.next_of_round())
        hand_over(*input);
    const auto round = m_queue.end_round();
    const auto handed_over = m_queue.handed_over();
    if (!round) {
        m_patience.cancel();
        for (auto& done : m_queue.take_saves())
            save_page(m_page->web_view(), handed_over.keys, std::move(done));
        return;
    }
    auto next = [this, round = *round] {
        if (m_queue.is_current(round))
            hand_over_round();
    };
    m_page->when_inputs_taken(handed_over.keys, handed_over.presses, next);
    m_patience.after(hand_over_patience, next);
}

void HeldInput::hand_over(Input& input)
{
    if (auto* dropped = std::get_if<DroppedText>(&input)) {
        m_page->drop_text(dropped->text);
        return;
    }
    if (auto* press = std::get_if<ButtonPress>(&input)) {
        m_page->press_button(press->name);
        return;
    }
    // Through the main loop's own dispatch, as if it came now: to the page, which shows.
    GdkEvent& event = *std::get<HeldEvent>(input);
    aim_at_page(event);
    // Marked so: the engine hands a key the page did not take back to the window as it was given.
    if (is_key(event))
        event.key.send_event = TRUE;
    m_replaying = true;
    gtk_main_do_event(&event);
    m_replaying = false;
}

void HeldInput::aim_at_page(GdkEvent& event) const
{
    if (event.type != GDK_BUTTON_PRESS && event.type != GDK_BUTTON_RELEASE)
        return;
    GtkWidget* view = GTK_WIDGET(m_page->web_view());
    GdkWindow* view_window = gtk_widget_get_window(view);
    if (event.button.window == view_window || !view_window)
        return;
    // Pressed on the window before the view had its place: the view covers the whole window.
    int x = 0;
    int y = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(m_window), view, static_cast<int>(event.button.x),
                                     static_cast<int>(event.button.y), &x, &y);
    g_object_unref(event.button.window);
    event.button.window = GDK_WINDOW(g_object_ref(view_window));
    event.button.x = x;
    event.button.y = y;
}

void HeldInput::drop()
{
    m_strip_press.reset();
    m_patience.cancel();
    for (auto& done : m_queue.drop())
        done();
}

void HeldInput::page_made(PageView& page)
{
    m_page = &page;
    m_queue.page_made();
}

void HeldInput::page_gone()
{
    m_patience.cancel();
    for (auto& done : m_queue.page_gone())
        done();
    m_page = nullptr;
}

void HeldInput::save_page_then(std::function<void()> done)
{
    if (m_queue.save_waits()) {
        m_queue.save_when_taken(std::move(done));
        return;
    }
    if (!m_page) {
        done();
        return;
    }
    save_page(m_page->web_view(), m_queue.handed_over().keys, std::move(done));
}

}
