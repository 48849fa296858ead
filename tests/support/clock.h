#pragma once

#include "core/clock.h"

#include <cstdint>

namespace pellora::testing {

// A clock that reads what the test sets, so that time moves only when a test moves it.
class SetClock final : public Clock {
public:
    explicit SetClock(std::int64_t start)
        : now(start)
    {
    }
    std::int64_t now_ms() const override { return now; }

    std::int64_t now;
};

}
