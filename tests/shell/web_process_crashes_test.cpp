#include "shell/gtk/web_process_crashes.h"

#include <gtest/gtest.h>

namespace pellora::shell::gtk {
namespace {

using namespace std::chrono_literals;
using Answer = WebProcessCrashes::Answer;

TEST(WebProcessCrashes, ReloadsUntilTheThirdCrashWithinAMinuteAndIgnoresEveryLaterOne)
{
    const auto start = WebProcessCrashes::Clock::time_point{} + 1h;
    struct Case {
        const char* what;
        std::chrono::seconds second_at;
        std::chrono::seconds third_at;
        Answer third;
    };
    for (const Case& c : {
             Case{"three within a minute", 10s, 59s, Answer::give_up},
             Case{"the first one a minute old", 30s, 60s, Answer::reload},
             Case{"spread over two minutes", 50s, 100s, Answer::reload},
         }) {
        WebProcessCrashes crashes;
        EXPECT_EQ(crashes.record(start), Answer::reload) << c.what;
        EXPECT_EQ(crashes.record(start + c.second_at), Answer::reload) << c.what;
        EXPECT_EQ(crashes.record(start + c.third_at), c.third) << c.what;
    }

    WebProcessCrashes given_up;
    for (auto at : {0s, 1s, 2s})
        (void)given_up.record(start + at);
    EXPECT_EQ(given_up.record(start + 1h), Answer::ignore) << "once given up, a crash much later changes nothing";
}

}
}
