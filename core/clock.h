#pragma once

#include <cstdint>

namespace pellora {

// Milliseconds since the Unix epoch; injectable so that tests set the time instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    // The wall clock in whole milliseconds, 0 when it reads earlier than the epoch.
    [[nodiscard]] virtual std::int64_t now_ms() const = 0;
};

[[nodiscard]] const Clock& system_clock();

}
