#include "core/app_state.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace pellora {
namespace {

TEST(StoreLock, StartsAbsentAndHoldsWhatWasPutIn)
{
    AppState state;
    {
        auto guard = store_mut(state);
        ASSERT_TRUE(guard);
        EXPECT_FALSE((*guard)->has_value());
        **guard = StickyStore{"notes.json", {}};
    }
    auto guard = store_mut(state);
    ASSERT_TRUE(guard);
    ASSERT_TRUE((*guard)->has_value());
    EXPECT_EQ((**guard)->path, "notes.json");
}

TEST(StoreLock, AHolderLeftByAnExceptionPoisonsItForGood)
{
    AppState state;
    try {
        auto guard = store_mut(state);
        *guard.value() = StickyStore{"notes.json", {}};
        throw std::runtime_error("failed inside");
    } catch (const std::runtime_error&) {
    }

    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto guard = store_mut(state);
        ASSERT_FALSE(guard);
        EXPECT_EQ(guard.error(), "poisoned lock: another task failed inside");
    }
}

TEST(StoreLock, ExceptionsThatDoNotEndTheHolderLeaveItUsable)
{
    AppState state;
    {
        auto guard = store_mut(state);
        ASSERT_TRUE(guard);
        try {
            throw std::runtime_error("caught inside");
        } catch (const std::runtime_error&) {
        }
    }
    EXPECT_TRUE(store_mut(state));

    // A holder that starts and ends while another exception unwinds has not failed.
    struct UsesStoreWhileUnwinding {
        AppState& state;
        ~UsesStoreWhileUnwinding() { EXPECT_TRUE(store_mut(state)); }
    };
    try {
        UsesStoreWhileUnwinding user{state};
        throw std::runtime_error("unrelated");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(store_mut(state));
}

}
}
