// The note window to a screen reader: its name is its note's first line, and while it rests a
// mirror of its card stands in for the live page on the accessibility bus.

#include "shell/gtk/note/note_window.h"

namespace pellora::shell::gtk {

void NoteWindow::describe_to_assistive_technology()
{
    const AccessibleNames* names = page_accessible_names();
    const auto key = m_picture_key ? decode_picture_key(*m_picture_key) : std::nullopt;
    if (!names || !key) {
        m_mirror.reset();
        return;
    }
    const auto summary = summarize_resting(*key, *names, g_get_real_time() / 1000);
    name_window_for_note(m_window.get(), summary.window_name);
    m_mirror.reset();
    // The native card stands only a moment, until the page it shows has loaded.
    if (m_picture && !m_card)
        m_mirror = std::make_unique<RestingAccessible>(
            m_overlay, summary,
            MirrorUses{.focus = [this] { come_back_for_assistive_focus(); },
                       .press = [this](std::string name) { press_for_assistive_technology(std::move(name)); }});
}

void NoteWindow::come_back_for_assistive_focus()
{
    // The focus moved into the note, as a person's that has stayed: the page comes back now, not
    // after the pause that tells a window manager's activation from someone about to type.
    m_setup.on_person_acted();
    present();
    (void)feed(NoteFace::Event::focus_gained);
    (void)feed(NoteFace::Event::focus_settled);
}

void NoteWindow::press_for_assistive_technology(std::string name)
{
    // Held like a key for the page coming back, which presses its own button of that name once it
    // shows; dropped with the rest when no page can load. The window comes forward, as the focus
    // moves into it with the press.
    m_setup.on_person_acted();
    present();
    EventDetail detail;
    detail.pressed = std::move(name);
    (void)feed(NoteFace::Event::input, 0, std::move(detail));
}

}
