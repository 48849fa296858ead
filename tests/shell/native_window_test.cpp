/*
 * Checks which pointer crossings are worth telling the page, the script text that tells it, and
 * the refusal of a null window. Each case feeds one fresh PointerPresence a run of crossings and
 * compares the answer to each of them, so the cases share no state.
 */
#include "shell/gtk/note/pointer_presence.h"
#include "shell/gtk/note/space_following.h"
#include "shell/gtk/page/page_calls.h"

#include <gtest/gtest.h>

#include <vector>

namespace pellora::shell::gtk {
namespace {

TEST(PointerPresence, TheFirstStateIsAlwaysToldThenOnlyChanges)
{
    struct Case {
        const char* name;
        std::vector<bool> crossings;
        std::vector<bool> told;
    };
    for (const auto& [name, crossings, expected] : {
             Case{"first report outside", {false}, {true}},
             Case{"first report inside", {true}, {true}},
             Case{"repeated enter", {true, true, true}, {true, false, false}},
             Case{"repeated leave after the start", {false, false}, {true, false}},
             Case{"in and out", {false, true, false, true}, {true, true, true, true}},
         }) {
        SCOPED_TRACE(name);
        PointerPresence presence;
        std::vector<bool> told;
        for (bool inside : crossings)
            told.push_back(presence.update(inside));
        EXPECT_EQ(told, expected);
        // back() needs at least one crossing, so a case may not be empty.
        EXPECT_EQ(presence.told(), crossings.back());
    }
    // Nothing has been told before the first update, which is why a first report of outside counts
    // as news.
    EXPECT_EQ(PointerPresence().told(), std::nullopt);
}

TEST(PointerPresence, TheScriptsAddAndRemoveTheRootClass)
{
    EXPECT_STREQ(pointer_presence_script(true),
                 "document.documentElement?.classList.add('is-native-pointer-inside')");
    EXPECT_STREQ(pointer_presence_script(false),
                 "document.documentElement?.classList.remove('is-native-pointer-inside')");
}

TEST(SpaceFollowing, ANullWindowIsDeclined)
{
    EXPECT_FALSE(pellora_enable_space_following(nullptr));
}

}
}
