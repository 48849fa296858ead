/*
 * Drives WebEngineLife through scripted events and checks what it decides, without starting a web
 * engine. The class only returns decisions, a report and its current state, so a test can compare
 * them step by step. The first test runs a table of cases in which every step feeds one event
 * through apply and then compares decisions, report, engine and standby. The second looks at when
 * pages may load again after repeated crashes. Time is passed in as a value, so nothing here
 * waits.
 */
#include "shell/web_engine_life.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellora::shell {
namespace {

using namespace std::chrono_literals;
using Decision = WebEngineLife::Decision;
using Engine = WebEngineLife::Engine;
using Standby = WebEngineLife::Standby;
using Ending = WebEngineLife::Ending;

constexpr const char* note_page = "pellora://page/index.html";
// Differs from note_page so that a standby made for one page can be asked for the other.
constexpr const char* other_page = "pellora://page/other.html";
const std::string reloaded = "the web process of the notes crashed; every note is reloaded from the store\n";

// One event, the decisions it must give, and the engine and standby it must leave.
struct Step {
    enum class Event {
        page_wanted,
        other_page_wanted,
        standby_due_beside_running_page,
        standby_due_alone,
        standby_ended,
        released_last_page,
        released_page_others_live,
        cool_down_expired,
        crashed,
        exceeded_memory,
        recovery_due,
    } event;
    // Order counts: the vectors are compared element by element, so dropping a standby must come
    // before making the view that replaces it.
    std::vector<Decision> steps;
    Engine engine;
    Standby standby;
    // Left empty, it demands that the step reports nothing, since the report is compared after
    // each step.
    std::string report = {};
};
using E = Step::Event;

// Turns an event of the table into the call it stands for. Only recovery_due takes the time, so
// crashes are dated by when their recovery runs and not by when the process ended. standby_ended
// gives no decisions back, so an empty set stands for it.
WebEngineLife::Decisions apply(WebEngineLife& life, E event, WebProcessCrashes::Clock::time_point now)
{
    switch (event) {
    case E::page_wanted: return life.page_wanted(note_page);
    case E::other_page_wanted: return life.page_wanted(other_page);
    // The argument says whether a page is running beside the standby to be made; without one the
    // table expects no standby.
    case E::standby_due_beside_running_page: return life.standby_due(true);
    case E::standby_due_alone: return life.standby_due(false);
    case E::standby_ended: life.standby_ended(); return {};
    // The argument says whether other pages are still alive; false is what starts the cool-down of
    // a warm engine.
    case E::released_last_page: return life.page_released(false);
    case E::released_page_others_live: return life.page_released(true);
    case E::cool_down_expired: return life.cool_down_expired();
    case E::crashed: return life.web_process_ended(Ending::crashed);
    case E::exceeded_memory: return life.web_process_ended(Ending::exceeded_memory_limit);
    case E::recovery_due: return life.recovery_due(now);
    }
    return {};
}

// Timers may fire late or twice, and several views may report the same crash, so many steps expect
// no decisions at all. A cool-down that expires after a page was wanted again must not end the
// engine, and a second crash report before the recovery must not schedule another one.
TEST(WebEngineLife, DecidesWhatTheEngineDoesForEachEventInEachState)
{
    // The opening every case that needs a warm engine with its standby starts from.
    const std::vector<Step> warm_with_standby{
        {E::page_wanted, {Decision::create_engine, Decision::make_view, Decision::schedule_standby}, Engine::warm,
         Standby::none},
        {E::standby_due_beside_running_page, {Decision::make_standby}, Engine::warm, Standby::ready},
    };
    // A standby is scheduled once at a time. After a handover has scheduled the next one, a
    // further page gets a view and no second schedule. A standby of another page stays ready, and
    // when the scheduled one falls due nothing more is made.
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // Both lists are taken by value, so adding the rest to the opening leaves warm_with_standby
    // unchanged for the next case.
    const auto after = [](std::vector<Step> opening, std::vector<Step> rest) {
        opening.insert(opening.end(), rest.begin(), rest.end());
        return opening;
    };
    for (const Case& c : {
             Case{"a start nobody touches runs no engine",
                  {{E::released_last_page, {}, Engine::cold, Standby::none},
                   {E::cool_down_expired, {}, Engine::cold, Standby::none}}},
             Case{"the next page wanted takes the standby and another is scheduled",
                  after(warm_with_standby,
                        {{E::page_wanted, {Decision::hand_over_standby, Decision::schedule_standby}, Engine::warm,
                          Standby::none},
                         {E::page_wanted, {Decision::make_view}, Engine::warm, Standby::none}})},
             Case{"a standby of another page is not handed over",
                  after(warm_with_standby,
                        {{E::other_page_wanted, {Decision::make_view, Decision::schedule_standby}, Engine::warm,
                          Standby::ready},
                         {E::standby_due_beside_running_page, {}, Engine::warm, Standby::ready}})},
             Case{"no standby is made without a running page beside it",
                  {{E::page_wanted, {Decision::create_engine, Decision::make_view, Decision::schedule_standby},
                    Engine::warm, Standby::none},
                   {E::standby_due_alone, {}, Engine::warm, Standby::none}}},
             Case{"a standby whose process ended is dropped, never handed over",
                  after(warm_with_standby,
                        {{E::standby_ended, {}, Engine::warm, Standby::ended},
                         {E::page_wanted, {Decision::drop_standby, Decision::make_view, Decision::schedule_standby},
                          Engine::warm, Standby::none},
                         {E::standby_due_beside_running_page, {Decision::make_standby}, Engine::warm,
                          Standby::ready}})},
             Case{"the last page released cools down; the end of it ends the engine and its standby",
                  after(warm_with_standby,
                        {{E::released_page_others_live, {}, Engine::warm, Standby::ready},
                         {E::released_last_page, {Decision::start_cool_down}, Engine::cooling_down, Standby::ready},
                         {E::released_last_page, {}, Engine::cooling_down, Standby::ready},
                         {E::cool_down_expired, {Decision::drop_standby, Decision::end_engine}, Engine::cold,
                          Standby::none},
                         {E::page_wanted,
                          {Decision::create_engine, Decision::make_view, Decision::schedule_standby}, Engine::warm,
                          Standby::none}})},
             Case{"a page wanted during the cool-down stops it and keeps the engine",
                  after(warm_with_standby,
                        {{E::released_last_page, {Decision::start_cool_down}, Engine::cooling_down, Standby::ready},
                         {E::page_wanted,
                          {Decision::stop_cool_down, Decision::hand_over_standby, Decision::schedule_standby},
                          Engine::warm, Standby::none},
                         {E::cool_down_expired, {}, Engine::warm, Standby::none}})},
             Case{"a crash drops the standby, and every view's report of it is answered once",
                  after(warm_with_standby,
                        {{E::crashed, {Decision::drop_standby, Decision::schedule_recovery}, Engine::warm,
                          Standby::none},
                         {E::crashed, {}, Engine::warm, Standby::none},
                         {E::recovery_due, {Decision::reload_ended_pages}, Engine::warm, Standby::none, reloaded},
                         {E::recovery_due, {}, Engine::warm, Standby::none},
                         {E::crashed, {Decision::schedule_recovery}, Engine::warm, Standby::none}})},
             Case{"the report names a process that exceeded its memory limit",
                  after(warm_with_standby,
                        {{E::exceeded_memory, {Decision::drop_standby, Decision::schedule_recovery}, Engine::warm,
                          Standby::none},
                         {E::recovery_due,
                          {Decision::reload_ended_pages},
                          Engine::warm,
                          Standby::none,
                          "the web process of the notes exceeded its memory limit; every note is reloaded from the "
                          "store\n"}})},
             Case{"the third crash within the window says the notes stop loading",
                  after(warm_with_standby,
                        {{E::crashed, {Decision::drop_standby, Decision::schedule_recovery}, Engine::warm,
                          Standby::none},
                         {E::recovery_due, {Decision::reload_ended_pages}, Engine::warm, Standby::none, reloaded},
                         {E::crashed, {Decision::schedule_recovery}, Engine::warm, Standby::none},
                         {E::recovery_due, {Decision::reload_ended_pages}, Engine::warm, Standby::none, reloaded},
                         {E::crashed, {Decision::schedule_recovery}, Engine::warm, Standby::none},
                         {E::recovery_due,
                          {Decision::reload_ended_pages},
                          Engine::warm,
                          Standby::none,
                          "the web process of the notes crashed 3 times within a minute; notes load again only when "
                          "used after a minute without a crash\n"}})},
         }) {
        // A new object for each case, so no crash or standby carries over. The window of one
        // minute is the one the report of the third crash speaks of.
        WebEngineLife life(1min);
        // A fixed moment instead of the real clock keeps the outcome independent of how fast the
        // test runs.
        const auto now = WebProcessCrashes::Clock::time_point{} + 1h;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            // Steps are one second apart. In the case of three crashes the recoveries are steps 3,
            // 5 and 7, so all three fall within 4 seconds and well inside the minute. The third
            // still decides to reload the ended pages; what changes is the report.
            const auto decided = apply(life, step.event, now + i * 1s);
            // These go on after a mismatch, so one run shows how the later steps come out too; the
            // message names the case and the step.
            EXPECT_EQ(decided.steps, step.steps) << c.what << ", step " << i;
            EXPECT_EQ(decided.report, step.report) << c.what << ", step " << i;
            EXPECT_EQ(life.engine(), step.engine) << c.what << ", step " << i;
            EXPECT_EQ(life.standby(), step.standby) << c.what << ", step " << i;
        }
    }
}

TEST(WebEngineLife, PagesMayNotLoadUntilAQuietWindowAfterGivingUp)
{
    // The short window shows that the wait follows the constructor's argument and is not a fixed
    // minute.
    WebEngineLife life(5s);
    const auto start = WebProcessCrashes::Clock::time_point{} + 1h;
    // Each crash needs its recovery, because recovery_due is the call that is given a time. The
    // results are dropped on purpose: only the effect on pages_may_load matters here.
    for (int i = 0; i < 3; ++i) {
        (void)life.web_process_ended(Ending::crashed);
        (void)life.recovery_due(start + i * 1s);
    }
    // The third recovery ran at 2 seconds, so the quiet window of 5 seconds ends at 7. At 6 only 4
    // seconds have passed, and at exactly 7 pages may load.
    EXPECT_FALSE(life.pages_may_load(start + 6s));
    EXPECT_TRUE(life.pages_may_load(start + 7s));
}

}
}
