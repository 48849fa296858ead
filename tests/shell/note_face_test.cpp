/*
 * Drives a NoteFace through written scenarios and checks, after each event, both the decisions it
 * answers with and the state it is left in. The facts of the moment are handed in anew with every
 * event, while the state and the generation live in the face and carry over from step to step.
 * Scenarios are joined from shared openings, so a step makes sense only after those before it. The
 * generation ties the slow answers, such as settled and picture_taken, to the request that asked
 * for them; an answer that comes after a further use decides nothing.
 */
#include "shell/note_face.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellora::shell {
namespace {

using Event = NoteFace::Event;
using Act = NoteFace::Act;
using State = NoteFace::State;
using Decisions = NoteFace::Decisions;

// The facts of a moment: by default a note whose picture may be kept, after the person has acted.
NoteFace::Facts facts(std::string picture = "p.png", void (*change)(NoteFace::Facts&) = nullptr)
{
    NoteFace::Facts facts;
    facts.picture_name = std::move(picture);
    // With this set, focus_settled loads the page; without it the same event decides nothing.
    // Scenarios that aren't about the start therefore need it true.
    facts.person_has_acted = true;
    // A null change leaves the facts as they stand. The lambdas passed below capture nothing,
    // which is what lets them convert to this plain function pointer.
    if (change)
        change(facts);
    return facts;
}
// These facts must stay above the shared step lists that copy them: objects at namespace scope in
// one source file are initialised in the order they are defined, so a list placed higher would
// copy facts not yet built.
const NoteFace::Facts usual = facts();
// Focus is noted but has no effect yet under these facts. It is remembered, though: a later
// person_acted loads the page without a second focus_gained.
const NoteFace::Facts before_anyone_acted = facts("p.png", [](NoteFace::Facts& f) { f.person_has_acted = false; });
// Under these facts started loads the page at once instead of asking for a picture. Later neither
// pointer_left nor rest_expired decides anything, so the page is never given up.
const NoteFace::Facts no_picture_may_stand = facts("");
// A picture may still be asked for here, since showing one needs no page. Only when it is missing
// does the face turn to show_notice and the unavailable state, where it would otherwise load the
// page.
const NoteFace::Facts no_page_may_load = facts("p.png", [](NoteFace::Facts& f) { f.pages_may_load = false; });
// An unmapped note gets no new picture: settled releases the page without take_picture, and
// picture_taken releases it without keep_picture. Changes of name and a lost page decide nothing
// until shown arrives.
const NoteFace::Facts hidden = facts("p.png", [](NoteFace::Facts& f) { f.mapped = false; });
// The page can have ended before page_lost is delivered. Input in that gap is held although the
// state is still live, as there is no page left to receive it.
const NoteFace::Facts page_ended = facts("p.png", [](NoteFace::Facts& f) { f.page_ended = true; });
// Changes who owns a press on the drag strip while the page comes back: it is held for the page
// rather than answered with move_window. Only held_press_dragged then turns it into a window move.
const NoteFace::Facts toolbar_seen = facts("p.png", [](NoteFace::Facts& f) { f.toolbar_seen = true; });
// The page has been asked for but does not exist yet, so rest_expired has nothing to settle and
// decides nothing. The rest is started again by page_shown.
const NoteFace::Facts page_put_off = facts("p.png", [](NoteFace::Facts& f) { f.page_made = false; });

// A Decision is filled by position: the act, then the picture name, then the generation.
// Reordering those members would break these helpers.
NoteFace::Decision act(Act what) { return {what}; }
// Asking for a picture is a request, not a result. The face is resting as soon as it asks from
// started or shown, and learns the outcome by picture_found or picture_missing; the latter sends
// it to the page, or to the notice where no page may load.
NoteFace::Decision show_picture(std::string name) { return {Act::show_picture, std::move(name)}; }
// Comes before release_page in the tables: the new picture is kept first, so that it can stand in
// once the page is gone.
NoteFace::Decision keep_picture(std::string name) { return {Act::keep_picture, std::move(name)}; }
// The empty braces hold the picture's place, so that the number lands in the generation.
NoteFace::Decision settle(unsigned generation) { return {Act::settle, {}, generation}; }
// Follows a settled answer and repeats its number: settle(2), answered by settled with 2, leads to
// take_picture(2), and picture_taken must again bring 2.
NoteFace::Decision take_picture(unsigned generation) { return {Act::take_picture, {}, generation}; }

// The event, facts and generation go into the face; the decisions and state are what must come
// out. Giving facts to each step lets the world change between two events, such as the picture's
// name going from "p.png" to "q.png".
struct Step {
    Event event;
    NoteFace::Facts facts;
    // Written in the order they are to be carried out: show_live before hand_over_held, so that
    // held keys reach a page already on show, and hold_input before load_page.
    Decisions decisions;
    // The state after the event. Photographing covers both waits, for the page to settle and for
    // its picture, and a use during either one takes the face back to live.
    State state;
    // Matters for events that answer an earlier request; other steps leave it at 0. It is the
    // number the answer brings back, not the face's current one, which is how a late answer is
    // played.
    unsigned generation = 0;
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

// Resting as the cached picture "p.png".
const std::vector<Step> resting = {
    {Event::started, usual, {show_picture("p.png")}, State::resting},
    {Event::picture_found, usual, {}, State::resting},
};

// Live, nobody using it, the rest timer running; the generation is 2.
std::vector<Step> live_unused()
{
    // A copy, so that the shared list stays as it is for other scenarios. The pointer's entering
    // raises the generation to 1 and its leaving raises it to 2, while page_shown leaves it alone;
    // the next rest_expired therefore answers settle(2).
    auto steps = resting;
    steps.push_back({Event::pointer_entered, usual, {act(Act::load_page)}, State::coming_back});
    // No start_rest here, because the pointer is still inside. Where nobody is using the note when
    // the page shows, start_rest follows show_live.
    steps.push_back({Event::page_shown, usual, {act(Act::show_live)}, State::live});
    // Leaving only starts the timer. The state stays live until rest_expired, so a return in
    // between costs no reload.
    steps.push_back({Event::pointer_left, usual, {act(Act::start_rest)}, State::live});
    return steps;
}

// Takes the opening by value and extends that copy, which allows both a shared constant such as
// resting and a temporary such as live_unused() to be passed.
std::vector<Step> then(std::vector<Step> before, const std::vector<Step>& after)
{
    before.insert(before.end(), after.begin(), after.end());
    return before;
}

// Makes a mismatch readable in the failure message. Acts appear as their enum numbers, so
// settle(2) reads as its number followed by "(,2)", and an empty list gives an empty text.
std::string describe(const Decisions& decisions)
{
    std::string text;
    for (const auto& decision : decisions)
        text += std::to_string(static_cast<int>(decision.act)) + "(" + decision.picture + ","
            + std::to_string(decision.generation) + ") ";
    return text;
}

// The numbers in the settle steps follow from the uses before them. After live_unused() the count
// is 2; one key makes the next request settle(3), while a pointer that enters and leaves makes it
// settle(4). An answer of not_settled is no use, so the next request is settle(2) again. Where a
// page is loaded for want of a picture and nobody touches it, the first request is settle(0).
TEST(NoteFace, EveryEventInEveryStateDecidesAsTheTableSays)
{
    // Held input must end in exactly one place. Usually page_shown hands it over; if a held press
    // was turned into a window move, page_shown has nothing to hand over and a second
    // held_press_dragged decides nothing. When the page is lost and no page may load, drop_held
    // clears it, and input arriving under the notice is held and dropped in one go, so that old
    // keys don't reach a page loaded much later.
    const Scenario scenarios[] = {
        {"rests as its picture, comes back for the pointer and rests again",
         then(live_unused(), {
             {Event::rest_expired, usual, {settle(2)}, State::photographing},
             {Event::settled, usual, {take_picture(2)}, State::photographing, 2},
             {Event::picture_taken, usual, {keep_picture("p.png"), act(Act::release_page)}, State::resting, 2},
             {Event::rest_expired, usual, {}, State::resting},
             {Event::pointer_entered, usual, {act(Act::load_page)}, State::coming_back},
         })},
        {"without a cached picture the page loads at once",
         {
             {Event::started, usual, {show_picture("p.png")}, State::resting},
             {Event::picture_missing, usual, {act(Act::load_page)}, State::coming_back},
             {Event::page_shown, usual, {act(Act::show_live), act(Act::start_rest)}, State::live},
         }},
        {"where no picture may stand the page stays live",
         {
             {Event::started, no_picture_may_stand, {act(Act::load_page)}, State::coming_back},
             {Event::page_shown, no_picture_may_stand, {act(Act::show_live)}, State::live},
             {Event::pointer_left, no_picture_may_stand, {}, State::live},
             {Event::rest_expired, no_picture_may_stand, {}, State::live},
         }},
        {"keys and presses while the page comes back are held and handed over once it shows",
         then(resting, {
             {Event::input, usual, {act(Act::hold_input), act(Act::load_page)}, State::coming_back},
             {Event::input, usual, {act(Act::hold_input)}, State::coming_back},
             {Event::page_shown, usual, {act(Act::show_live), act(Act::hand_over_held), act(Act::start_rest)},
              State::live},
             {Event::input, usual, {}, State::live},
         })},
        {"a press on the strip where the toolbar drags moves the window at once until the page shows",
         then(resting, {
             {Event::drag_pressed, usual, {act(Act::move_window)}, State::resting},
             {Event::pointer_entered, usual, {act(Act::load_page)}, State::coming_back},
             {Event::drag_pressed, usual, {act(Act::move_window)}, State::coming_back},
             {Event::page_shown, usual, {act(Act::show_live)}, State::live},
             {Event::drag_pressed, usual, {}, State::live},
         })},
        {"a press on the strip of a toolbar seen in the picture is the page's, unless the pointer drags it far",
         then(resting, {
             {Event::pointer_entered, toolbar_seen, {act(Act::load_page)}, State::coming_back},
             {Event::drag_pressed, toolbar_seen, {act(Act::hold_input)}, State::coming_back},
             {Event::input, toolbar_seen, {act(Act::hold_input)}, State::coming_back},
             {Event::page_shown, toolbar_seen, {act(Act::show_live), act(Act::hand_over_held)}, State::live},
         })},
        {"a press held on the strip of a toolbar seen moves the window once the pointer drags it far",
         then(resting, {
             {Event::pointer_entered, toolbar_seen, {act(Act::load_page)}, State::coming_back},
             {Event::drag_pressed, toolbar_seen, {act(Act::hold_input)}, State::coming_back},
             {Event::held_press_dragged, toolbar_seen, {act(Act::move_window_from_held)}, State::coming_back},
             {Event::held_press_dragged, toolbar_seen, {}, State::coming_back},
             {Event::page_shown, toolbar_seen, {act(Act::show_live)}, State::live},
         })},
        {"a key typed while the page settles or is photographed keeps it live",
         then(live_unused(), {
             {Event::rest_expired, usual, {settle(2)}, State::photographing},
             {Event::input, usual, {act(Act::start_rest)}, State::live},
             {Event::settled, usual, {}, State::live, 2},
             {Event::rest_expired, usual, {settle(3)}, State::photographing},
             {Event::settled, usual, {take_picture(3)}, State::photographing, 3},
             {Event::input, usual, {act(Act::start_rest)}, State::live},
             {Event::picture_taken, usual, {}, State::live, 3},
         })},
        {"a key after a pointer that only passed by keeps the page from resting",
         then(resting, {
             {Event::pointer_entered, usual, {act(Act::load_page)}, State::coming_back},
             {Event::pointer_left, usual, {act(Act::start_rest)}, State::coming_back},
             {Event::input, usual, {act(Act::hold_input), act(Act::stop_rest)}, State::coming_back},
             {Event::page_shown, usual, {act(Act::show_live), act(Act::hand_over_held), act(Act::start_rest)},
              State::live},
         })},
        {"the focus windows are shown with at start counts once the person has acted",
         {
             {Event::started, before_anyone_acted, {show_picture("p.png")}, State::resting},
             {Event::picture_found, before_anyone_acted, {}, State::resting},
             {Event::focus_gained, before_anyone_acted, {act(Act::start_focus_timer)}, State::resting},
             {Event::focus_gained, before_anyone_acted, {}, State::resting},
             {Event::focus_settled, before_anyone_acted, {}, State::resting},
             {Event::person_acted, usual, {act(Act::load_page)}, State::coming_back},
         }},
        {"a focus that does not stay a moment counts for nothing",
         then(resting, {
             {Event::focus_gained, usual, {act(Act::start_focus_timer)}, State::resting},
             {Event::focus_lost, usual, {}, State::resting},
             {Event::focus_settled, usual, {}, State::resting},
             {Event::focus_gained, usual, {act(Act::start_focus_timer)}, State::resting},
             {Event::focus_settled, usual, {act(Act::load_page)}, State::coming_back},
             {Event::page_shown, usual, {act(Act::show_live)}, State::live},
             {Event::focus_lost, usual, {act(Act::start_rest)}, State::live},
         })},
        {"a use while the page settles or is photographed makes its answer stale",
         then(live_unused(), {
             {Event::rest_expired, usual, {settle(2)}, State::photographing},
             {Event::pointer_entered, usual, {}, State::live},
             {Event::pointer_left, usual, {act(Act::start_rest)}, State::live},
             {Event::settled, usual, {}, State::live, 2},
             {Event::rest_expired, usual, {settle(4)}, State::photographing},
             {Event::settled, usual, {take_picture(4)}, State::photographing, 4},
             {Event::picture_name_changed, facts("q.png"), {act(Act::start_rest)}, State::live},
             {Event::picture_taken, facts("q.png"), {}, State::live, 4},
         })},
        {"an unsettled page or a failed picture rests again",
         then(live_unused(), {
             {Event::rest_expired, usual, {settle(2)}, State::photographing},
             {Event::not_settled, usual, {act(Act::start_rest)}, State::live, 2},
             {Event::rest_expired, usual, {settle(2)}, State::photographing},
             {Event::settled, usual, {take_picture(2)}, State::photographing, 2},
             {Event::picture_failed, usual, {act(Act::start_rest)}, State::live, 2},
         })},
        {"a page still coming back is photographed once it settles",
         then(resting, {
             {Event::pointer_entered, usual, {act(Act::load_page)}, State::coming_back},
             {Event::pointer_left, usual, {act(Act::start_rest)}, State::coming_back},
             {Event::rest_expired, usual, {settle(2)}, State::photographing},
             {Event::page_shown, usual, {act(Act::show_live), act(Act::start_rest)}, State::photographing},
             {Event::settled, usual, {take_picture(2)}, State::photographing, 2},
             {Event::picture_taken, usual, {keep_picture("p.png"), act(Act::release_page)}, State::resting, 2},
         })},
        {"a page put off until its window is mapped is not settled before it is made, and rests once shown",
         {
             {Event::started, page_put_off, {show_picture("p.png")}, State::resting},
             {Event::picture_missing, page_put_off, {act(Act::load_page)}, State::coming_back},
             {Event::focus_lost, page_put_off, {act(Act::start_rest)}, State::coming_back},
             {Event::rest_expired, page_put_off, {}, State::coming_back},
             {Event::page_shown, usual, {act(Act::show_live), act(Act::start_rest)}, State::live},
             {Event::rest_expired, usual, {settle(0)}, State::photographing},
         }},
        {"hidden while it settles, the page goes without a picture; the cached one shows on return",
         then(live_unused(), {
             {Event::rest_expired, usual, {settle(2)}, State::photographing},
             {Event::settled, hidden, {act(Act::release_page)}, State::resting, 2},
             {Event::shown, usual, {show_picture("p.png")}, State::resting},
             {Event::picture_found, usual, {}, State::resting},
         })},
        {"hidden while resting, it holds no picture and shows nothing until shown again",
         then(resting, {
             {Event::hidden, hidden, {act(Act::drop_picture)}, State::resting},
             {Event::picture_name_changed, hidden, {}, State::resting},
             {Event::page_lost, hidden, {}, State::resting},
             {Event::shown, usual, {show_picture("p.png")}, State::resting},
             {Event::picture_missing, usual, {act(Act::load_page)}, State::coming_back},
         })},
        {"hidden while photographed, the picture is neither kept nor shown",
         then(live_unused(), {
             {Event::rest_expired, usual, {settle(2)}, State::photographing},
             {Event::settled, usual, {take_picture(2)}, State::photographing, 2},
             {Event::hidden, hidden, {}, State::photographing},
             {Event::picture_taken, hidden, {act(Act::release_page)}, State::resting, 2},
             {Event::shown, usual, {show_picture("p.png")}, State::resting},
         })},
        {"a crash while photographing: the cached picture, and the late answer is ignored",
         then(live_unused(), {
             {Event::rest_expired, usual, {settle(2)}, State::photographing},
             {Event::page_lost, page_ended, {act(Act::drop_page), show_picture("p.png")}, State::resting},
             {Event::picture_found, usual, {}, State::resting},
             {Event::settled, usual, {}, State::resting, 2},
         })},
        {"keys after a crash wait for the page loaded again",
         then(live_unused(), {
             {Event::input, page_ended, {act(Act::hold_input), act(Act::stop_rest)}, State::live},
             {Event::page_lost, usual, {act(Act::drop_page), act(Act::load_page)}, State::coming_back},
             {Event::page_shown, usual, {act(Act::show_live), act(Act::hand_over_held), act(Act::start_rest)},
              State::live},
         })},
        {"while no page may load, held keys are dropped under the notice until pages may load again",
         then(live_unused(), {
             {Event::input, page_ended, {act(Act::hold_input), act(Act::stop_rest)}, State::live},
             {Event::page_lost, no_page_may_load, {act(Act::drop_page), act(Act::drop_held), act(Act::show_notice)},
              State::unavailable},
             {Event::input, no_page_may_load, {act(Act::hold_input), act(Act::drop_held)}, State::unavailable},
             {Event::pointer_entered, no_page_may_load, {}, State::unavailable},
             {Event::pointer_left, no_page_may_load, {show_picture("p.png")}, State::unavailable},
             {Event::picture_missing, no_page_may_load, {}, State::unavailable},
             {Event::pointer_entered, usual, {act(Act::load_page)}, State::coming_back},
             {Event::page_shown, usual, {act(Act::show_live)}, State::live},
         })},
        {"the notice gives way to a picture that can stand in",
         {
             {Event::started, no_page_may_load, {show_picture("p.png")}, State::resting},
             {Event::picture_missing, no_page_may_load, {act(Act::show_notice)}, State::unavailable},
             {Event::picture_name_changed, no_page_may_load, {show_picture("p.png")}, State::unavailable},
             {Event::picture_found, no_page_may_load, {}, State::resting},
         }},
        {"a picture that no longer shows the note gives way to one that does, or to the page",
         then(resting, {
             {Event::configured, usual, {}, State::resting},
             {Event::configured, facts("q.png"), {show_picture("q.png")}, State::resting},
             {Event::picture_found, facts("q.png"), {}, State::resting},
             {Event::picture_name_changed, facts("r.png"), {show_picture("r.png")}, State::resting},
             {Event::picture_missing, facts("r.png"), {act(Act::load_page)}, State::coming_back},
             {Event::page_shown, facts("r.png"), {act(Act::show_live), act(Act::start_rest)}, State::live},
             {Event::configured, facts("s.png"), {}, State::live},
         })},
    };
    for (const auto& scenario : scenarios) {
        // A new face for each scenario: state, uses and generation start afresh, and the order of
        // the scenarios does not matter.
        NoteFace face;
        for (std::size_t index = 0; index < scenario.steps.size(); ++index) {
            const auto& step = scenario.steps[index];
            // The state is read only after this call, so it is the state the event led to. The
            // same facts would give other decisions in another state, which is why steps can't be
            // swapped.
            const auto decisions = face.on(step.event, step.facts, step.generation);
            // The index counts from 0 in the joined list: the first step written after resting is
            // step 2, and after live_unused() it is step 5. A mismatch does not stop the run, so
            // later failures in a scenario may merely follow from the first one.
            EXPECT_EQ(decisions, step.decisions) << scenario.name << ", step " << index << ": got " << describe(decisions);
            EXPECT_EQ(face.state(), step.state) << scenario.name << ", step " << index;
        }
    }
}

}
}
