/*
 * Lends the store out under one mutex: store_mut refuses a poisoned state, and the guard's
 * destructor compares write counts to decide whether the observer runs before unlocking.
 */
#include "core/app_state.h"

namespace pellora {

StoreGuard::StoreGuard(std::unique_lock<std::mutex> lock, AppState& state)
    : m_lock(std::move(lock))
    , m_store(&state.m_store)
    , m_intake(&state.m_intake)
    , m_poisoned(&state.m_poisoned)
    , m_on_change(&state.m_on_change)
    , m_uncaught_at_entry(std::uncaught_exceptions())
    , m_writes_at_entry(state.m_store ? std::optional(state.m_store->writes) : std::nullopt)
{
}

StoreGuard::~StoreGuard()
{
    // A moved-from guard owns no lock, so only its receiver reports.
    if (!m_lock.owns_lock())
        return;
    // Measured against entry, so a guard taken during an earlier unwinding does not poison by that
    // alone.
    if (std::uncaught_exceptions() > m_uncaught_at_entry) {
        *m_poisoned = true;
        return;
    }
    // Only a store there when the guard was taken can have been written under it.
    if (*m_on_change && m_writes_at_entry && *m_store && (*m_store)->writes != *m_writes_at_entry)
        (*m_on_change)(**m_store, std::exchange(m_intake->changed, {}));
}

void AppState::on_change(std::function<void(const StickyStore&, std::vector<ArrivedNote>)> observer)
{
    // The mutex is not recursive: calling this while holding a StoreGuard would deadlock.
    std::lock_guard lock(m_mutex);
    m_on_change = std::move(observer);
}

void AppState::merge_against(VersionLookup versions)
{
    std::lock_guard lock(m_mutex);
    m_intake.versions = std::move(versions);
}

Result<StoreGuard> store_mut(AppState& state)
{
    std::unique_lock lock(state.m_mutex);
    if (state.m_poisoned)
        return fail(errors::poisoned_lock);
    return StoreGuard(std::move(lock), state);
}

}
