#include "core/app_state.h"

namespace pellora {

StoreGuard::StoreGuard(std::unique_lock<std::mutex> lock, std::optional<StickyStore>& store, bool& poisoned)
    : m_lock(std::move(lock))
    , m_store(&store)
    , m_poisoned(&poisoned)
    , m_uncaught_at_entry(std::uncaught_exceptions())
{
}

StoreGuard::~StoreGuard()
{
    if (m_lock.owns_lock() && std::uncaught_exceptions() > m_uncaught_at_entry)
        *m_poisoned = true;
}

Result<StoreGuard> store_mut(AppState& state)
{
    std::unique_lock lock(state.m_mutex);
    if (state.m_poisoned)
        return fail(errors::poisoned_lock);
    return StoreGuard(std::move(lock), state.m_store, state.m_poisoned);
}

}
