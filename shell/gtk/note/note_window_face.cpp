// The note window's face: what stands in the window for its page (the live page, its picture or the
// notice). The rule (shell/note_face.h) decides; this carries its decisions out with the page, the
// picture cache and GTK, and with the input held for a page coming back (held_input.h).

#include "shell/gtk/note/note_window.h"

namespace pellora::shell::gtk {

namespace {

using Event = NoteFace::Event;
using Act = NoteFace::Act;

// A window manager activates every window the program shows at start-up in turn; only a focus that
// stays this long means the note is about to be used.
constexpr std::chrono::milliseconds focus_settle_delay{150};

}

WebKitWebView* NoteWindow::live_view() const
{
    return m_page ? m_page->web_view() : nullptr;
}

void NoteWindow::deliver_event(const std::string& event, const std::string& script)
{
    if (m_page)
        m_page->deliver_event(event, script);
}

void NoteWindow::reload_page()
{
    (void)feed(Event::page_lost);
}

void NoteWindow::focus_now_counts()
{
    (void)feed(Event::person_acted);
}

void NoteWindow::set_picture_key(std::string key)
{
    if (m_picture_key == key)
        return;
    m_picture_key = std::move(key);
    describe_to_assistive_technology();
    if (!m_place)
        m_place = kept_place();
    (void)feed(Event::picture_name_changed);
}

std::string NoteWindow::picture_name() const
{
    if (!m_picture_key || !m_setup.pictures)
        return {};
    int width = 0;
    int height = 0;
    gtk_window_get_size(m_window.get(), &width, &height);
    // A page scrolled or with a selection shows something else than the same note just loaded.
    const std::string seen = m_place ? m_place->seen() : std::string();
    return m_setup.pictures->name_for(seen.empty() ? *m_picture_key : *m_picture_key + '\n' + seen, width, height,
                                      scale_factor());
}

std::optional<EditorPlace> NoteWindow::kept_place() const
{
    // Before any page of this start has settled, the place is the one kept beside the last picture:
    // it names that picture, and the page that comes back in its place stands there.
    auto kept = m_setup.pictures ? m_setup.pictures->read(place_name()) : std::nullopt;
    return kept ? EditorPlace::from_text(*kept) : std::nullopt;
}

std::string NoteWindow::place_name() const
{
    if (!m_picture_key || !m_setup.pictures)
        return {};
    return m_setup.pictures->place_name_for(*m_picture_key);
}

NoteFace::Facts NoteWindow::face_facts() const
{
    return {
        .picture_name = picture_name(),
        .person_has_acted = m_setup.person_has_acted(),
        .pages_may_load = m_setup.pages_may_load(),
        .mapped = gtk_widget_get_mapped(GTK_WIDGET(m_window.get())) != FALSE,
        .page_ended = page_ended(),
        .page_made = m_page != nullptr,
        .toolbar_seen = m_picture && m_picture->shows_pointer_look(),
    };
}

bool NoteWindow::feed(NoteFace::Event event, unsigned generation)
{
    return feed(event, generation, EventDetail{});
}

bool NoteWindow::feed(NoteFace::Event event, unsigned generation, EventDetail detail)
{
    bool taken = false;
    for (const auto& decision : m_face.on(event, face_facts(), generation)) {
        taken = taken || decision.act == Act::hold_input || decision.act == Act::move_window;
        carry_out(decision, detail);
    }
    return taken;
}

void NoteWindow::carry_out(const NoteFace::Decision& decision, EventDetail& detail)
{
    switch (decision.act) {
    case Act::load_page:
        load_page();
        break;
    case Act::show_picture:
        show_cached_picture(decision.picture);
        break;
    case Act::start_rest:
        m_rest_timer.after(m_setup.person_has_acted() ? m_setup.rest_delay : m_setup.untouched_rest_delay,
                           [this] { (void)feed(Event::rest_expired); });
        break;
    case Act::stop_rest:
        m_rest_timer.cancel();
        break;
    case Act::start_focus_timer:
        m_focus_timer.after(focus_settle_delay, [this] { (void)feed(Event::focus_settled); });
        break;
    case Act::settle:
        settle_page(decision.generation);
        break;
    case Act::take_picture:
        photograph_page(decision.generation);
        break;
    case Act::keep_picture:
        // Not kept, the picture still stands in now; the next start loads the page instead.
        (void)m_setup.pictures->write(decision.picture, detail.png);
        (void)m_setup.pictures->write(place_name(), m_place.value_or(EditorPlace{}).text());
        if (!detail.pointer_look.empty())
            (void)m_setup.pictures->write(PictureCache::pointer_look_name(decision.picture), detail.pointer_look);
        show_picture(std::move(detail.png), std::move(detail.picture));
        notify(WindowEvent::rested);
        break;
    case Act::release_page:
        m_held.page_gone();
        m_page.reset();
        m_setup.on_page_released();
        break;
    case Act::drop_page:
        m_held.page_gone();
        m_page.reset();
        break;
    case Act::show_live:
        show_live();
        break;
    case Act::hold_input:
        if (detail.input)
            m_held.hold(*detail.input);
        else if (!detail.pressed.empty())
            m_held.hold_button_press(std::move(detail.pressed));
        else
            m_held.hold_drop(std::move(detail.dropped));
        break;
    case Act::move_window:
        m_held.move_window(detail.input->button, detail.input->button.time);
        break;
    case Act::move_window_from_held:
        m_held.move_window_from_held(detail.input->motion.time);
        break;
    case Act::hand_over_held:
        m_held.hand_over();
        break;
    case Act::drop_held:
        m_held.drop();
        break;
    case Act::show_notice:
        m_mirror.reset();
        m_picture.reset();
        if (!m_notice)
            m_notice = std::make_unique<PageNotice>(m_overlay);
        mark_face("unavailable");
        break;
    case Act::drop_picture:
        // Its pixmap goes from the X server with it.
        m_picture.reset();
        mark_face("hidden");
        break;
    }
}

bool NoteWindow::take_input(GdkEvent* event)
{
    if (event->type != GDK_MOTION_NOTIFY)
        m_setup.on_person_acted();
    return m_held.take(*event);
}

void NoteWindow::take_drop(std::string text)
{
    m_setup.on_person_acted();
    EventDetail detail;
    detail.dropped = text;
    if (!feed(Event::input, 0, std::move(detail)) && m_page)
        m_page->drop_text(text);
}

void NoteWindow::save_page_then(std::function<void()> done)
{
    m_held.save_page_then(std::move(done));
}

void NoteWindow::load_page()
{
    // Nothing in the window yet (no picture kept: a new user, a new page build): the card drawn
    // here shows at once, and its page starts once the card is on screen, as the web engine's start
    // would hold up the first frame.
    if (!m_picture && !m_notice && show_native_card() && !gtk_widget_get_mapped(GTK_WIDGET(m_window.get()))) {
        m_page_when_mapped = true;
        return;
    }
    make_page();
}

void NoteWindow::make_page()
{
    m_page_when_mapped = false;
    m_page_due.cancel();
    auto prepared = m_setup.prepare_page(m_page_uri);
    m_page = std::make_unique<PageView>(*this, m_overlay, std::move(prepared), m_transparent, m_setup.web());
    m_page->hold_pointer([this](GdkEvent* press) { return take_input(press); });
    if (auto inside = m_pointer.told())
        m_page->tell_pointer_inside(*inside);
    m_held.page_made(*m_page);
    // The window's focus widget, whether or not the window is active now: keys go to the page.
    gtk_widget_grab_focus(GTK_WIDGET(m_page->web_view()));
    m_page->when_shown(m_place, [this] { (void)feed(Event::page_shown); });
}

void NoteWindow::show_cached_picture(const std::string& name)
{
    // Kept by the X server from the start, a picture from before shows at once.
    auto bytes = m_setup.pictures->read(name);
    auto picture = bytes ? decode_png(*bytes, scale_factor()) : nullptr;
    if (!picture) {
        (void)feed(Event::picture_missing);
        return;
    }
    show_picture(std::move(*bytes), std::move(picture));
    (void)feed(Event::picture_found);
}

bool NoteWindow::show_native_card()
{
    const CardLook* look = page_card_look();
    const auto note = m_picture_key ? decode_picture_key(*m_picture_key) : std::nullopt;
    if (!look || !note)
        return false;
    const AccessibleNames* names = page_accessible_names();
    int width = 0;
    int height = 0;
    gtk_window_get_size(m_window.get(), &width, &height);
    auto card = draw_native_card(*look, *note, names ? names->editor : std::string(), GTK_WIDGET(m_window.get()), width,
                                 height, scale_factor());
    if (!card)
        return false;
    show_picture({}, std::move(card));
    return true;
}

void NoteWindow::show_live()
{
    m_mirror.reset();
    m_picture.reset();
    m_notice.reset();
    mark_face("live");
    // Whoever is at the window now types into the note: its editing area takes the keys at once,
    // before the page's own pause after loading.
    if (gtk_window_is_active(m_window.get()) || m_held.holds_any())
        m_page->focus_editor();
}

void NoteWindow::show_pointer_look(bool inside)
{
    if (!m_picture || m_card)
        return;
    if (!inside) {
        m_picture->show_pointer_look(nullptr);
        return;
    }
    const auto name = picture_name();
    auto bytes = name.empty() ? std::nullopt : m_setup.pictures->read(PictureCache::pointer_look_name(name));
    if (auto look = bytes ? decode_png(*bytes, scale_factor()) : nullptr)
        m_picture->show_pointer_look(std::move(look));
}

void NoteWindow::settle_page(unsigned generation)
{
    if (!m_page) {
        (void)feed(Event::not_settled, generation);
        return;
    }
    m_page->settle([this, generation](bool settled, std::optional<EditorPlace> place) {
        // The picture about to be taken shows the page there, and is named so.
        if (settled)
            m_place = place;
        (void)feed(settled ? Event::settled : Event::not_settled, generation);
    });
}

void NoteWindow::photograph_page(unsigned generation)
{
    m_page->take_picture([this, generation](SurfacePtr taken) {
        auto png = taken ? encode_png(taken.get()) : std::nullopt;
        // Shown as it was written, so that what the next start shows is what shows now.
        auto picture = png ? decode_png(*png, scale_factor()) : nullptr;
        if (!picture) {
            (void)feed(Event::picture_failed, generation);
            return;
        }
        // The page shows its toolbar while it is photographed as the pointer finds it: its picture
        // covers it meanwhile.
        m_picture = std::make_unique<NotePicture>(m_overlay, *png, SurfacePtr(cairo_surface_reference(picture.get())));
        m_card = false;
        m_page->take_pointer_look_picture(
            [this, generation, png = std::move(*png), picture = std::shared_ptr<cairo_surface_t>(
                                                           picture.release(), SurfaceDeleter{})](SurfacePtr look) {
                EventDetail detail;
                detail.png = png;
                detail.picture = SurfacePtr(cairo_surface_reference(picture.get()));
                detail.pointer_look = look ? encode_png(look.get()).value_or("") : "";
                (void)feed(Event::picture_taken, generation, std::move(detail));
                // A use since: the page stays, uncovered.
                if (m_face.state() == NoteFace::State::live)
                    m_picture.reset();
            });
    });
}

void NoteWindow::show_picture(std::string png, SurfacePtr picture)
{
    // Pixels without their bytes are the card drawn here.
    m_card = png.empty();
    m_picture = std::make_unique<NotePicture>(m_overlay, std::move(png), std::move(picture));
    m_notice.reset();
    describe_to_assistive_technology();
    mark_face(m_card ? "card" : "picture");
}

void NoteWindow::mark_face(const char* face)
{
    // Read by the tests and the benchmark, which wait for a note to rest or to be live.
    GtkWidget* widget = GTK_WIDGET(m_window.get());
    gtk_widget_realize(widget);
    gdk_property_change(gtk_widget_get_window(widget), gdk_atom_intern_static_string("_PELLORA_NOTE_FACE"),
                        gdk_atom_intern_static_string("STRING"), 8, GDK_PROP_MODE_REPLACE,
                        reinterpret_cast<const guchar*>(face), static_cast<gint>(std::char_traits<char>::length(face)));
}

}
