#include "shell/gtk/note/hand_over_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellora::shell::gtk {
namespace {

using Queue = HandOverQueue<std::string>;
using enum HeldKind;

struct Held {
    std::string name;
    HeldKind kind;
};

void hold_all(Queue& queue, const std::vector<Held>& held)
{
    for (const auto& [name, kind] : held)
        queue.hold(name, kind);
}

// One round given out, as the page would be handed it.
std::vector<std::string> give_round(Queue& queue)
{
    std::vector<std::string> round;
    while (auto input = queue.next_of_round())
        round.push_back(*input);
    return round;
}

// What each round the page waits on gives it, and what the page has been handed by then.
struct Round {
    std::vector<std::string> inputs;
    Queue::HandedOver handed_over;
    bool operator==(const Round&) const = default;
};

std::vector<Round> hand_over_all(Queue& queue)
{
    std::vector<Round> rounds;
    queue.start();
    for (;;) {
        auto inputs = give_round(queue);
        if (!queue.end_round())
            return rounds;
        rounds.push_back({std::move(inputs), queue.handed_over()});
    }
}

TEST(HandOverQueue, HandsOverOneWayARoundInTheOrderItCame)
{
    struct Case {
        const char* name;
        std::vector<Held> held;
        std::vector<Round> rounds;
    };
    const Case cases[] = {
        {"keys typed on a resting note go in one round",
         {{"a down", key_press}, {"a up", key_release}, {"b down", key_press}, {"b up", key_release}},
         {{{"a down", "a up", "b down", "b up"}, {2, 0}}}},
        {"the keys typed after a click wait until the page has the click",
         {{"press", pointer_press}, {"release", pointer_release}, {"a down", key_press}, {"a up", key_release}},
         {{{"press", "release"}, {0, 2}}, {{"a down", "a up"}, {1, 2}}}},
        {"keys, a click, keys: each run in its own round, in order",
         {{"a down", key_press}, {"press", pointer_press}, {"release", pointer_release}, {"b down", key_press}},
         {{{"a down"}, {1, 0}}, {{"press", "release"}, {1, 2}}, {{"b down"}, {2, 2}}}},
        {"a drop and a button pressed on the mirror are asked of the page by script, apart from keys",
         {{"a down", key_press}, {"drop", page_call}, {"button", page_call}, {"b down", key_press}},
         {{{"a down"}, {1, 0}}, {{"drop", "button"}, {1, 0}}, {{"b down"}, {2, 0}}}},
        {"a double click goes with its presses and counts as none",
         {{"press", pointer_press},
          {"release", pointer_release},
          {"press", pointer_press},
          {"double", other_pointer},
          {"release", pointer_release}},
         {{{"press", "release", "press", "double", "release"}, {0, 4}}}},
        {"nothing held: the hand-over ends at once", {}, {}},
    };
    for (const auto& [name, held, rounds] : cases) {
        Queue queue;
        hold_all(queue, held);
        EXPECT_EQ(hand_over_all(queue), rounds) << name;
        EXPECT_FALSE(queue.handing_over()) << name;
        EXPECT_FALSE(queue.holds_any()) << name;
    }
}

TEST(HandOverQueue, ARoundWaitsForItsOwnAnswerAndInputMeanwhileGoesBehind)
{
    Queue queue;
    hold_all(queue, {{"press", pointer_press}, {"release", pointer_release}});
    queue.start();
    EXPECT_EQ(give_round(queue), (std::vector<std::string>{"press", "release"}));
    const auto first = queue.end_round();
    ASSERT_TRUE(first);
    EXPECT_TRUE(queue.is_current(*first));

    // Typed while the page takes the click, and a click after it: behind, a round each.
    hold_all(queue, {{"a down", key_press}, {"press 2", pointer_press}});
    EXPECT_EQ(give_round(queue), (std::vector<std::string>{"a down"}));
    const auto second = queue.end_round();
    ASSERT_TRUE(second);
    // The first round's answer or patience, coming now, finds it moved on.
    EXPECT_FALSE(queue.is_current(*first));
    EXPECT_TRUE(queue.is_current(*second));
    EXPECT_EQ(give_round(queue), (std::vector<std::string>{"press 2"}));
    ASSERT_TRUE(queue.end_round());
    EXPECT_EQ(give_round(queue), std::vector<std::string>{});
    const auto last = queue.end_round();
    EXPECT_FALSE(last);
    EXPECT_FALSE(queue.handing_over());
    EXPECT_EQ(queue.handed_over(), (Queue::HandedOver{1, 3}));
}

TEST(HandOverQueue, ASaveWaitsUntilThePageHasTakenWhatWasHeldForIt)
{
    int saves_made = 0;
    auto save = [&saves_made] { ++saves_made; };

    Queue queue;
    EXPECT_FALSE(queue.save_waits());
    queue.hold("a down", key_press);
    EXPECT_TRUE(queue.save_waits());
    queue.save_when_taken(save);

    queue.start();
    EXPECT_EQ(give_round(queue), (std::vector<std::string>{"a down"}));
    ASSERT_TRUE(queue.end_round());
    // Given out but not yet taken.
    EXPECT_TRUE(queue.save_waits());
    queue.save_when_taken(save);
    EXPECT_FALSE(queue.end_round());
    EXPECT_FALSE(queue.save_waits());
    for (auto& waited : queue.take_saves())
        waited();
    EXPECT_EQ(saves_made, 2);
    EXPECT_TRUE(queue.take_saves().empty());

    // A key typed into the live page since counts among the keys the save waits for; a new page
    // has taken none.
    queue.key_typed_live();
    EXPECT_EQ(queue.handed_over(), (Queue::HandedOver{2, 0}));
    queue.page_made();
    EXPECT_EQ(queue.handed_over(), (Queue::HandedOver{0, 0}));
}

TEST(HandOverQueue, WhatIsHeldGoesWithThePageOnlyOnceItsHandOverHasStarted)
{
    int saves_finished = 0;
    auto save = [&saves_finished] { ++saves_finished; };

    // The page went before it showed (its web process ended): the keys wait for the next page.
    Queue queue;
    queue.hold("a down", key_press);
    queue.save_when_taken(save);
    EXPECT_TRUE(queue.page_gone().empty());
    EXPECT_TRUE(queue.holds_any());
    EXPECT_TRUE(queue.save_waits());

    // The next one went while it was being handed them: the rest goes with it.
    queue.hold("press", pointer_press);
    queue.start();
    EXPECT_EQ(give_round(queue), (std::vector<std::string>{"a down"}));
    const auto round = queue.end_round();
    ASSERT_TRUE(round);
    for (auto& unmade : queue.page_gone())
        unmade();
    EXPECT_EQ(saves_finished, 1);
    EXPECT_FALSE(queue.holds_any());
    EXPECT_FALSE(queue.handing_over());
    EXPECT_FALSE(queue.is_current(*round));
    EXPECT_FALSE(queue.save_waits());

    // No page can load: everything held goes, and the saves waiting finish unmade.
    queue.hold("b down", key_press);
    queue.save_when_taken(save);
    for (auto& unmade : queue.drop())
        unmade();
    EXPECT_EQ(saves_finished, 2);
    EXPECT_FALSE(queue.holds_any());
}

TEST(HandOverQueue, ThePressHeldLastIsTakenBackWithoutDisturbingTheRest)
{
    Queue queue;
    hold_all(queue, {{"a down", key_press}, {"strip press", pointer_press}});
    EXPECT_EQ(queue.take_last(), "strip press");
    EXPECT_EQ(hand_over_all(queue), (std::vector<Round>{{{"a down"}, {1, 0}}}));
}

}
}
