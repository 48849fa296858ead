/*
 * Checks when a change to a note earns a new version in its history. Each decision is given the
 * last version, the reason, the new state and the time, so a table covers the rules without a
 * store or a clock. The first test fixes those rules at a ten-minute interval; the second shows
 * that the interval is the constructor's argument.
 */
#include "history/version_policy.h"

#include <gtest/gtest.h>

#include <optional>

namespace pellora::history {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t minute = 60'000;

TEST(VersionPolicy, MakesAVersionAtMostOncePerEditingIntervalAndAlwaysAtTheOtherMoments)
{
    const NoteState recorded{.content = "买牛奶", .color = "yellow", .completed = false};
    const NoteState typed_over{.content = "买面包", .color = "yellow", .completed = false};
    const NoteState recoloured{.content = "买牛奶", .color = "mint", .completed = false};
    const NoteState done{.content = "买牛奶", .color = "yellow", .completed = true};
    // The table's times are measured against this one: with ten minutes between versions, editing
    // may make the next from minute 110.
    const LastVersion last{.time_ms = 100 * minute, .state = recorded};

    struct Case {
        const char* name;
        std::optional<LastVersion> last;
        Reason reason;
        NoteState state;
        std::int64_t now_ms;
        bool makes;
    };
    // A state equal to the last version's makes no new one, however long ago that was. Otherwise
    // only editing waits for the interval, whose end is inclusive: minute 110 makes a version, one
    // millisecond less does not. A time before the last version, 50 against 100, does not wait, or
    // a clock set back would hold up versions until it caught up.
    const Case cases[] = {
        {"the first edit of a note without history", std::nullopt, Reason::editing, recorded, 0, true},
        {"the first rest of a note without history", std::nullopt, Reason::rest, recorded, 0, true},
        {"an edit within the interval", last, Reason::editing, typed_over, 109 * minute, false},
        {"an edit just before the interval ends", last, Reason::editing, typed_over, 110 * minute - 1, false},
        {"an edit once the interval is over", last, Reason::editing, typed_over, 110 * minute, true},
        {"an edit long after", last, Reason::editing, typed_over, 1000 * minute, true},
        {"an edit after the clock went back", last, Reason::editing, typed_over, 50 * minute, true},
        {"a colour alone changed", last, Reason::editing, recoloured, 111 * minute, true},
        {"completion alone changed", last, Reason::editing, done, 111 * minute, true},
        {"rest within the interval", last, Reason::rest, typed_over, 100 * minute + 1, true},
        {"before a restore", last, Reason::before_restore, typed_over, 100 * minute + 1, true},
        {"before a deletion", last, Reason::before_delete, typed_over, 100 * minute + 1, true},
        {"before a backup's restore", last, Reason::before_backup_restore, typed_over, 100 * minute + 1, true},
        {"an edit of the state already kept", last, Reason::editing, recorded, 1000 * minute, false},
        {"rest in the state already kept", last, Reason::rest, recorded, 1000 * minute, false},
        {"a restore over the state already kept", last, Reason::before_restore, recorded, 1000 * minute, false},
        {"a deletion of the state already kept", last, Reason::before_delete, recorded, 1000 * minute, false},
    };
    const VersionPolicy policy(10min);
    for (const auto& c : cases)
        EXPECT_EQ(policy.makes_version(c.last, c.reason, c.state, c.now_ms), c.makes) << c.name;
}

TEST(VersionPolicy, TheIntervalComesFromTheCaller)
{
    const LastVersion last{.time_ms = 0, .state = {.content = "a", .color = "yellow", .completed = false}};
    const NoteState changed{.content = "b", .color = "yellow", .completed = false};
    // The same gap of 2000 ms just fills two seconds but falls far short of ten minutes.
    EXPECT_TRUE(VersionPolicy(2s).makes_version(last, Reason::editing, changed, 2000));
    EXPECT_FALSE(VersionPolicy(10min).makes_version(last, Reason::editing, changed, 2000));
}

}
}
