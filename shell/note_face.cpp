#include "shell/note_face.h"

#include <utility>

namespace pellora::shell {

NoteFace::Decisions NoteFace::on(Event event, const Facts& facts, unsigned generation)
{
    Decisions out;
    switch (event) {
    case Event::started:
    case Event::focus_lost:
    case Event::person_acted:
        if (event == Event::focus_lost)
            m_focused = m_focus_settled = false;
        choose(facts, out);
        break;
    case Event::hidden:
        m_hidden = true;
        if (m_cover == Cover::picture) {
            m_cover = Cover::none;
            m_picture.clear();
            out.push_back({Act::drop_picture});
        }
        break;
    case Event::shown:
        m_hidden = false;
        [[fallthrough]];
    case Event::picture_name_changed:
        // A page released while the window was away, or a picture that no longer shows the note.
        use(facts, out);
        break;
    case Event::pointer_entered:
    case Event::pointer_left:
        if (m_pointer_inside == (event == Event::pointer_entered))
            break;
        m_pointer_inside = event == Event::pointer_entered;
        use(facts, out);
        break;
    case Event::focus_gained:
        m_focused = true;
        // Only a focus that stays a moment counts: a window manager activates every window shown at
        // start in turn.
        if (!std::exchange(m_focus_timer, true))
            out.push_back({Act::start_focus_timer});
        break;
    case Event::focus_settled:
        m_focus_timer = false;
        if (!m_focused)
            break;
        m_focus_settled = true;
        use(facts, out);
        break;
    case Event::input:
        if (m_page == Page::shown && !facts.page_ended) {
            // The page takes it; a key typed while it settles or is photographed keeps it live.
            use(facts, out);
            break;
        }
        // Before the page can take it: the first keys after a click on a resting note, or those
        // that come while a page gone with its web process waits to be loaded again.
        hold(facts, out);
        break;
    case Event::drag_pressed:
        if (m_page == Page::shown && !facts.page_ended)
            break;
        if (facts.toolbar_seen) {
            // Meant for the toolbar that shows: its button takes it once the page shows, unless
            // the pointer goes far first, which drags.
            hold(facts, out);
            break;
        }
        // The toolbar that drags the window is not seen yet: the window moves now, with the
        // pointer, and the press never reaches a page that would take it for a button.
        out.push_back({Act::move_window});
        use(facts, out);
        break;
    case Event::held_press_dragged:
        if (m_page == Page::shown || m_held == 0)
            break;
        --m_held;
        out.push_back({Act::move_window_from_held});
        break;
    case Event::page_shown:
        if (m_page != Page::coming_back)
            break;
        // The page has painted under the picture: taking the picture away shows the same card.
        m_page = Page::shown;
        m_cover = Cover::none;
        m_picture.clear();
        out.push_back({Act::show_live});
        if (std::exchange(m_held, 0))
            out.push_back({Act::hand_over_held});
        choose(facts, out);
        break;
    case Event::rest_expired:
        m_rest_timer = false;
        // A page not made yet rests once it has shown, which starts the rest again.
        if (m_page == Page::none || !facts.page_made || in_use(facts) || facts.picture_name.empty())
            break;
        m_asked = m_uses;
        out.push_back({Act::settle, {}, m_uses});
        break;
    case Event::settled:
    case Event::not_settled:
        if (!answer_is_current(generation, facts))
            break;
        if (event == Event::not_settled) {
            m_asked.reset();
            start_rest(out);
        } else if (!facts.mapped) {
            // The picture from before, if any, shows when the window comes back.
            release(Act::release_page, out);
        } else {
            out.push_back({Act::take_picture, {}, generation});
        }
        break;
    case Event::picture_taken:
    case Event::picture_failed:
        if (!answer_is_current(generation, facts))
            break;
        if (event == Event::picture_failed) {
            m_asked.reset();
            start_rest(out);
            break;
        }
        if (m_hidden) {
            // Hidden since it was photographed: nothing to show, nothing to keep.
            release(Act::release_page, out);
            break;
        }
        out.push_back({Act::keep_picture, facts.picture_name});
        m_cover = Cover::picture;
        m_picture = facts.picture_name;
        release(Act::release_page, out);
        break;
    case Event::picture_found:
        m_cover = Cover::picture;
        m_picture = facts.picture_name;
        break;
    case Event::picture_missing:
        go_live(facts, out);
        break;
    case Event::configured:
        // A picture of another size no longer fits.
        if (m_cover == Cover::picture && m_picture != facts.picture_name)
            use(facts, out);
        break;
    case Event::page_lost:
        if (m_page != Page::none)
            release(Act::drop_page, out);
        choose(facts, out);
        break;
    }
    return out;
}

void NoteFace::hold(const Facts& facts, Decisions& out)
{
    out.push_back({Act::hold_input});
    ++m_held;
    use(facts, out);
}

NoteFace::State NoteFace::state() const
{
    switch (m_page) {
    case Page::none:
        return m_cover == Cover::notice ? State::unavailable : State::resting;
    case Page::coming_back:
    case Page::shown:
        if (m_asked == m_uses)
            return State::photographing;
        return m_page == Page::shown ? State::live : State::coming_back;
    }
    return State::resting;
}

bool NoteFace::in_use(const Facts& facts) const
{
    return m_pointer_inside || (m_focus_settled && facts.person_has_acted) || m_held > 0;
}

void NoteFace::use(const Facts& facts, Decisions& out)
{
    // Whatever the page was asked before this, its answer comes too late.
    ++m_uses;
    choose(facts, out);
}

void NoteFace::choose(const Facts& facts, Decisions& out)
{
    // A hidden window without a page shows nothing until it is shown again.
    if (m_hidden && m_page == Page::none)
        return;
    if (facts.picture_name.empty() || in_use(facts)) {
        stop_rest(out);
        go_live(facts, out);
        return;
    }
    if (m_page != Page::none) {
        // A page loading for a pointer that only passed by, or one nobody uses any more: it rests
        // a while before a picture takes its place.
        start_rest(out);
        return;
    }
    if (m_cover == Cover::picture && m_picture == facts.picture_name)
        return;
    out.push_back({Act::show_picture, facts.picture_name});
}

void NoteFace::go_live(const Facts& facts, Decisions& out)
{
    if (m_page != Page::none)
        return;
    if (facts.pages_may_load) {
        m_page = Page::coming_back;
        out.push_back({Act::load_page});
        return;
    }
    // What was held for a page is dropped, not handed to one much later: the notice says that it
    // was not taken.
    if (std::exchange(m_held, 0))
        out.push_back({Act::drop_held});
    if (std::exchange(m_cover, Cover::notice) != Cover::notice) {
        m_picture.clear();
        out.push_back({Act::show_notice});
    }
}

void NoteFace::start_rest(Decisions& out)
{
    if (!std::exchange(m_rest_timer, true))
        out.push_back({Act::start_rest});
}

void NoteFace::stop_rest(Decisions& out)
{
    if (std::exchange(m_rest_timer, false))
        out.push_back({Act::stop_rest});
}

void NoteFace::release(Act act, Decisions& out)
{
    m_page = Page::none;
    m_asked.reset();
    out.push_back({act});
}

bool NoteFace::answer_is_current(unsigned generation, const Facts& facts) const
{
    return m_page != Page::none && m_asked == generation && generation == m_uses && !in_use(facts);
}

}
