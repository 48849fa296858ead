/*
 * Supplies the process-wide wall clock behind the Clock interface: a single stateless object,
 * built on the first call and handed out by reference.
 */
#include "core/clock.h"

#include <chrono>

namespace pellora {

namespace {
class SystemClock final : public Clock {
public:
    std::int64_t now_ms() const override
    {
        const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
        return ms < 0 ? 0 : ms;
    }
};
}

const Clock& system_clock()
{
    static const SystemClock clock;
    return clock;
}

}
