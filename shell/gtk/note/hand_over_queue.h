#pragma once

// The rules of the hand-over, without the toolkit: in what order input held for a page coming back
// reaches it, when a round of it ends and when a save of the page may go. The window's GTK side
// (held_input.h) keeps the events in it and hands each over as it says.
//
// The web engine takes keys and pointer presses by two ways that keep no order between them, and
// what the page is asked to do by script comes by a third. So the hand-over goes in rounds: a round
// gives the first input held and those after it that come the same way, then waits for the page to
// say it has taken them (or for patience to run out) before the next round gives the next way: keys
// handed over behind a click could otherwise reach the page before it, or after the next one.

#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace pellora::shell::gtk {

enum class HeldKind {
    key_press,
    key_release,
    pointer_press,
    pointer_release,
    other_pointer,  // what the toolkit adds beside the presses, such as a double click
    page_call,      // text dropped, a button pressed on the mirror: the page is asked by script
};

template <class Item>
class HandOverQueue {
public:
    // Handed to the page since it showed: key presses, held or typed into it live, and pointer
    // presses and releases held. A save waits until the page has the keys, a round until it has
    // both.
    struct HandedOver {
        unsigned keys = 0;
        unsigned presses = 0;
        bool operator==(const HandedOver&) const = default;
    };
    using Save = std::function<void()>;

    // Behind what is already held, and behind what a hand-over has still to give.
    void hold(Item item, HeldKind kind) { m_held.push_back({std::move(item), kind}); }
    [[nodiscard]] bool holds_any() const { return !m_held.empty(); }
    // The input held last, taken back: it goes elsewhere than to the page.
    [[nodiscard]] Item take_last()
    {
        Item item = std::move(m_held.back().item);
        m_held.pop_back();
        return item;
    }

    // A new page has taken nothing yet.
    void page_made() { m_handed_over = {}; }
    // A key went to the live page directly: it is handed over as well.
    void key_typed_live() { ++m_handed_over.keys; }
    [[nodiscard]] HandedOver handed_over() const { return m_handed_over; }

    // The page has shown: the hand-over starts, round by round.
    void start() { m_handing_over = true; }
    [[nodiscard]] bool handing_over() const { return m_handing_over; }
    // The next input of this round, counted as handed over; none once the next held comes another
    // way than the round's first, or nothing is held.
    [[nodiscard]] std::optional<Item> next_of_round()
    {
        if (m_held.empty() || (m_round_way && way_of(m_held.front().kind) != *m_round_way))
            return std::nullopt;
        Held held = std::move(m_held.front());
        m_held.pop_front();
        m_round_way = way_of(held.kind);
        m_handed_over.keys += held.kind == HeldKind::key_press ? 1 : 0;
        m_handed_over.presses += held.kind == HeldKind::pointer_press || held.kind == HeldKind::pointer_release ? 1 : 0;
        return std::move(held.item);
    }
    // Ends the round given out: gives the round to wait on until the page has taken it, or none
    // when the round gave nothing, which ends the hand-over.
    [[nodiscard]] std::optional<unsigned> end_round()
    {
        const bool gave = m_round_way.has_value();
        m_round_way.reset();
        ++m_round;
        if (!gave)
            m_handing_over = false;
        return gave ? std::optional(m_round) : std::nullopt;
    }
    // An answer or the patience of an earlier round, or of a hand-over stopped, comes too late.
    [[nodiscard]] bool is_current(unsigned round) const { return m_handing_over && round == m_round; }

    // A save of the page waits while anything is held for it or on its way to it.
    [[nodiscard]] bool save_waits() const { return holds_any() || m_handing_over; }
    void save_when_taken(Save save) { m_saves.push_back(std::move(save)); }
    // The saves that waited, to make once the hand-over has ended.
    [[nodiscard]] std::vector<Save> take_saves() { return std::exchange(m_saves, {}); }

    // Nothing held reaches a page (none can load): gives the saves that waited, to finish unmade.
    [[nodiscard]] std::vector<Save> drop()
    {
        m_held.clear();
        m_handing_over = false;
        m_round_way.reset();
        ++m_round;
        return take_saves();
    }
    // The page went. During its hand-over what it was still to take goes with it, as the keys it
    // had taken do, and the saves that waited finish unmade; input held for a page that never
    // showed waits for the next one.
    [[nodiscard]] std::vector<Save> page_gone()
    {
        if (!m_handing_over)
            return {};
        return drop();
    }

private:
    enum class Way { keys, pointer, script };
    static Way way_of(HeldKind kind)
    {
        switch (kind) {
        case HeldKind::key_press:
        case HeldKind::key_release:
            return Way::keys;
        case HeldKind::pointer_press:
        case HeldKind::pointer_release:
        case HeldKind::other_pointer:
            return Way::pointer;
        case HeldKind::page_call:
            return Way::script;
        }
        return Way::script;
    }

    struct Held {
        Item item;
        HeldKind kind;
    };
    std::deque<Held> m_held;
    HandedOver m_handed_over;
    bool m_handing_over = false;
    std::optional<Way> m_round_way;  // of the round being given out
    unsigned m_round = 0;
    std::vector<Save> m_saves;
};

}
