/*
 * Checks the counter that decides whether notes reload after a crash of their web process or stop
 * loading for a while. Each case is a script of crashes, passed to record, and of notes being
 * used, asked through pages_may_load. Times are given to the counter as values, so a minute passes
 * without waiting.
 */
#include "shell/web_process_crashes.h"

#include <gtest/gtest.h>

#include <vector>

namespace pellora::shell {
namespace {

using namespace std::chrono_literals;

// A crash and what the counter answers, or a note used and whether its page may load.
enum class Step { crash_reloads, crash_gives_up, use_loads, use_refused };

// Crashes at 0, 10 and 59 seconds give up, and pages load again at 59 + 60 = 119. A crash exactly
// one window old no longer counts, so 0, 30 and 60 still reload. A crash after giving up starts
// the wait again: one at 30 moves the end from 62 to 90.
TEST(WebProcessCrashes, GivesUpAtTheThirdCrashWithinTheWindowAndForgetsAfterAQuietWindow)
{
    const auto start = WebProcessCrashes::Clock::time_point{} + 1h;
    struct Case {
        const char* what;
        std::chrono::milliseconds window;
        // Milliseconds let a step sit just before a boundary, as 118'999 ms does before 119 s.
        std::vector<std::pair<std::chrono::milliseconds, Step>> steps;
    };
    for (const Case& c : {
             Case{"no crash", 60s, {{0s, Step::use_loads}}},
             Case{"three within a minute, then a quiet minute",
                  60s,
                  {{0s, Step::crash_reloads},
                   {10s, Step::use_loads},
                   {10s, Step::crash_reloads},
                   {59s, Step::crash_gives_up},
                   {59s, Step::use_refused},
                   {118'999ms, Step::use_refused},
                   {119s, Step::use_loads}}},
             Case{"the first one a minute old", 60s,
                  {{0s, Step::crash_reloads}, {30s, Step::crash_reloads}, {60s, Step::crash_reloads},
                   {61s, Step::use_loads}}},
             Case{"spread over two minutes", 60s,
                  {{0s, Step::crash_reloads}, {50s, Step::crash_reloads}, {100s, Step::crash_reloads}}},
             Case{"after a quiet minute the count starts afresh",
                  60s,
                  {{0s, Step::crash_reloads},
                   {1s, Step::crash_reloads},
                   {2s, Step::crash_gives_up},
                   {62s, Step::use_loads},
                   {63s, Step::crash_reloads},
                   {64s, Step::crash_reloads},
                   {65s, Step::crash_gives_up},
                   {100s, Step::use_refused}}},
             Case{"a crash after giving up waits a minute again",
                  60s,
                  {{0s, Step::crash_reloads},
                   {1s, Step::crash_reloads},
                   {2s, Step::crash_gives_up},
                   {30s, Step::crash_gives_up},
                   {89s, Step::use_refused},
                   {90s, Step::use_loads}}},
             Case{"a shorter window",
                  5s,
                  {{0s, Step::crash_reloads},
                   {1s, Step::crash_reloads},
                   {2s, Step::crash_gives_up},
                   {6s, Step::use_refused},
                   {7s, Step::use_loads}}},
         }) {
        // One counter lives through all steps of a case, since each answer depends on the crashes
        // recorded before it.
        WebProcessCrashes crashes(c.window);
        for (const auto& [at, step] : c.steps) {
            // Offsets count from the start of the case, not from the previous step.
            const auto now = start + at;
            const auto moment = std::to_string(at.count()) + " ms";
            switch (step) {
            case Step::crash_reloads:
                EXPECT_EQ(crashes.record(now), WebProcessCrashes::Answer::reload) << c.what << ", crash at " << moment;
                break;
            case Step::crash_gives_up:
                EXPECT_EQ(crashes.record(now), WebProcessCrashes::Answer::give_up) << c.what << ", crash at " << moment;
                break;
            case Step::use_loads: EXPECT_TRUE(crashes.pages_may_load(now)) << c.what << ", use at " << moment; break;
            case Step::use_refused: EXPECT_FALSE(crashes.pages_may_load(now)) << c.what << ", use at " << moment; break;
            }
        }
    }
}

}
}
