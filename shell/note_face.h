#pragma once

// The rule that decides a note window's face: what stands in the window for its page, and what
// becomes of the person's keys and presses meanwhile. Platform-free: the window feeds it what
// happened with the facts of the moment and carries out the decisions it gives back.
//
// The terms:
// - face: what the window shows for its page, the live page, a picture of it, or a notice.
// - live: the page runs in a web view and takes input.
// - rest: a note nobody uses (the pointer outside, no settled focus, nothing held for it) keeps its
//   page only for the rest delay; then it rests, a picture of its page in place of the page, so
//   that a resting note costs no web engine.
// - settle: before its picture is taken, the page saves what it holds and says whether a picture
//   would show all of it (no caret, menu or pending change); unsettled, it rests later.
// - photographing: the page is asked to settle and then photographed; any use since the request
//   makes its answer stale (the generation `uses`).
// - coming back: a page loading and painting under the picture (or the notice) until it shows;
//   keys and presses that come meanwhile are held and handed to it once it shows.
// - unavailable: no page may load (the web process crashed again and again); the window says so in
//   place and drops what was held for the page.
// - use: anything a picture taken before it may not show (pointer, settled focus, input, new
//   content, size or scale); it counts a generation up.
// Standby, a page made ahead of need, and the engine's own life belong to the shell, not here.

#include <optional>
#include <string>
#include <vector>

namespace pellora::shell {

class NoteFace {
public:
    // What is true when something happens, read afresh by the window each time.
    struct Facts {
        // The picture that would stand for the page as it is now (content, size, scale, page
        // build); empty when none may.
        std::string picture_name;
        // The person has pointed, typed or clicked in some note since the program started. Until
        // then a focus is the program's own doing (a window manager activates each window shown
        // at start), not someone about to type.
        bool person_has_acted = false;
        // Not for a while after the web process has crashed again and again.
        bool pages_may_load = true;
        // A window that is not mapped cannot be photographed.
        bool mapped = true;
        // The live page went with its web process and waits to be replaced.
        bool page_ended = false;
        // The page asked for exists. One asked for before its window is on screen waits for it,
        // and may wait behind other windows' work after: until then there is nothing to settle.
        bool page_made = true;
        // The picture shows the page as the pointer finds it, toolbar and all: a press on the
        // toolbar's strip means what it would mean on the page.
        bool toolbar_seen = false;
    };

    enum class Event {
        started,               // the window is made
        shown,                 // the window is shown again
        hidden,
        pointer_entered,
        pointer_left,
        focus_gained,
        focus_lost,
        focus_settled,         // the focus timer ran out
        person_acted,          // the first pointer, key or press in any note since the start
        input,                 // a key, press or drop reaches the window
        drag_pressed,          // a press where the page's toolbar takes the window to move it
        held_press_dragged,    // the pointer went far with a press held on the toolbar's strip
        page_shown,            // the page coming back has painted its note
        rest_expired,
        settled,               // answers `settle`, with its generation
        not_settled,
        picture_taken,         // answers `take_picture`, with its generation
        picture_failed,
        picture_found,         // answers `show_picture` (the window showed it)
        picture_missing,
        picture_name_changed,  // content or scale changed
        configured,            // size or place changed
        page_lost,             // the ended page is to be replaced
    };

    enum class Act {
        load_page,          // make the page and let it come back under what the window shows
        show_picture,       // read `picture` from the cache and show it: answer found or missing
        start_rest,         // the rest timer; `rest_expired` when it runs out
        stop_rest,
        start_focus_timer,  // `focus_settled` when it runs out
        settle,             // ask the page, with `generation`
        take_picture,       // photograph the page, with `generation`
        keep_picture,       // the picture taken stands for the page, kept in the cache as `picture`
        release_page,       // the page goes; its web engine may go too
        drop_page,          // the ended page goes
        show_live,          // the page shows: the picture or notice goes
        hold_input,         // keep the key, press or drop for the page
        move_window,        // the window manager moves the window with the pointer, at once
        move_window_from_held,  // the same, from the press held last, which the page never gets
        hand_over_held,     // to the page, in order, as if they came now
        drop_held,          // never taken
        show_notice,        // the page cannot load
        drop_picture,       // a hidden window holds no picture
    };

    struct Decision {
        Act act;
        std::string picture = {};
        unsigned generation = 0;
        bool operator==(const Decision&) const = default;
    };
    using Decisions = std::vector<Decision>;

    // Answers to `settle` and `take_picture` carry the generation they were asked with.
    [[nodiscard]] Decisions on(Event event, const Facts& facts, unsigned generation = 0);

    // The named states.
    enum class State { resting, coming_back, live, photographing, unavailable };
    [[nodiscard]] State state() const;

private:
    enum class Page { none, coming_back, shown };
    enum class Cover { none, picture, notice };

    [[nodiscard]] bool in_use(const Facts& facts) const;
    void use(const Facts& facts, Decisions& out);
    void hold(const Facts& facts, Decisions& out);
    void choose(const Facts& facts, Decisions& out);
    void go_live(const Facts& facts, Decisions& out);
    void start_rest(Decisions& out);
    void stop_rest(Decisions& out);
    void release(Act act, Decisions& out);
    [[nodiscard]] bool answer_is_current(unsigned generation, const Facts& facts) const;

    Page m_page = Page::none;
    Cover m_cover = Cover::none;
    std::string m_picture;  // the name of the picture shown
    bool m_hidden = false;
    bool m_pointer_inside = false;
    bool m_focused = false;
    bool m_focus_settled = false;
    bool m_focus_timer = false;
    bool m_rest_timer = false;
    unsigned m_held = 0;
    unsigned m_uses = 0;
    std::optional<unsigned> m_asked;  // the generation the page was last asked to settle with
};

}
