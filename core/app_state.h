#pragma once

#include "core/sync/arrivals.h"
#include "core/sync/local_placements.h"
#include "core/result.h"
#include "core/store.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace pellora {

class AppState;

// Exclusive access to the optional store for as long as the guard lives. A guard destroyed while an
// exception unwinds poisons the lock: the store may be half changed, so nobody may use it again.
// Otherwise, when the file was written while it was held, it tells the state's observer, still
// under the lock, with what notes from elsewhere changed meanwhile.
class StoreGuard {
public:
    StoreGuard(StoreGuard&&) noexcept = default;
    StoreGuard& operator=(StoreGuard&&) = delete;
    ~StoreGuard();

    std::optional<StickyStore>& operator*() { return *m_store; }
    std::optional<StickyStore>* operator->() { return m_store; }
    Intake& intake() { return *m_intake; }

private:
    friend Result<StoreGuard> store_mut(AppState&);
    StoreGuard(std::unique_lock<std::mutex> lock, AppState& state);

    std::unique_lock<std::mutex> m_lock;
    std::optional<StickyStore>* m_store;
    Intake* m_intake;
    bool* m_poisoned;
    const std::function<void(const StickyStore&, std::vector<ArrivedNote>)>* m_on_change;
    int m_uncaught_at_entry;
    std::optional<std::uint64_t> m_writes_at_entry;
};

class AppState {
public:
    // The one observer of written changes, whichever path wrote them, given the store as written and
    // what notes from another computer that a write took in changed. It is called under the store's
    // lock, so it must be quick and must not throw.
    void on_change(std::function<void(const StickyStore&, std::vector<ArrivedNote>)> observer);
    // Where the notes that arrive from another computer find the earlier states of a note.
    void merge_against(VersionLookup versions);

private:
    friend Result<StoreGuard> store_mut(AppState&);
    friend class StoreGuard;
    std::mutex m_mutex;
    std::optional<StickyStore> m_store;
    Intake m_intake;
    bool m_poisoned = false;
    std::function<void(const StickyStore&, std::vector<ArrivedNote>)> m_on_change;
};

// The only way to the store; fails with the poisoned-lock text once a holder has failed inside.
[[nodiscard]] Result<StoreGuard> store_mut(AppState& state);

// Runs one store step under the lock, with the store known to be loaded, and releases the lock on
// return, so callers touch windows only afterwards. The step gives a Result; so does this. A step
// that writes through change_store takes the intake too.
template <class Step>
[[nodiscard]] auto with_loaded_store(AppState& state, Step&& step)
{
    constexpr bool with_intake = std::is_invocable_v<Step, StickyStore&, Intake&>;
    using Stepped = typename std::conditional_t<with_intake, std::invoke_result<Step, StickyStore&, Intake&>,
                                                std::invoke_result<Step, StickyStore&>>::type;
    auto guard = store_mut(state);
    if (!guard)
        return Stepped(fail(guard.error()));
    std::optional<StickyStore>& store = **guard;
    if (!store)
        return Stepped(fail(errors::store_not_initialized));
    if constexpr (with_intake)
        return std::forward<Step>(step)(*store, guard->intake());
    else
        return std::forward<Step>(step)(*store);
}

// Whether a step that leaves the notes as they were still writes the file.
enum class Unchanged { written, not_written };

// Makes one change to the notes and writes the file. Notes that arrived in the file from another
// computer are taken in first, so that no write replaces them unseen; they are written even when the
// step changed nothing. When the step or the write fails, the notes are put back as they were before
// it, so memory never holds what the file could not take: nothing half done, and no later write
// carries a change its caller was told had failed.
template <class Step>
[[nodiscard]] std::invoke_result_t<Step, StickyStore&> change_store(StickyStore& store, Intake& intake, Step&& step,
                                                                    Unchanged unchanged = Unchanged::written)
{
    // A file that cannot be read now is left to the write, which replaces only the file it knows.
    const bool took_arrival = arrived(take_arrival(store, intake));
    auto notes_before = store.notes;
    auto tombstones_before = store.tombstones;
    auto changed = std::forward<Step>(step)(store);
    if (changed && unchanged == Unchanged::not_written && !took_arrival && store.notes == notes_before &&
        store.tombstones == tombstones_before)
        return changed;
    if (changed) {
        auto written = persist(store);
        // A file a sync tool put in place while ours was written stays: taken in, the change written on it.
        if (!written && arrived(take_arrival(store, intake))) {
            written = persist(store);
            // What arrived is in memory no more once the change is undone: read again at the next write.
            if (!written)
                store.file.known_bytes.clear();
        }
        if (written)
            return changed;
        changed = fail(written.error());
    }
    store.notes = std::move(notes_before);
    store.tombstones = std::move(tombstones_before);
    return changed;
}

// A change to the loaded store, under the lock, as change_store makes it.
template <class Step>
[[nodiscard]] std::invoke_result_t<Step, StickyStore&> change_loaded_store(AppState& state, Step&& step)
{
    return with_loaded_store(state, [&](StickyStore& store, Intake& intake) {
        return change_store(store, intake, std::forward<Step>(step));
    });
}

// Records where windows are, as change_loaded_store does, or only in the placements file of this
// computer while the notes are in a shared folder: a window moved here then rewrites nothing shared.
// Windows report their places whether or not they moved: places as stored write nothing.
template <class Step>
[[nodiscard]] std::invoke_result_t<Step, StickyStore&> change_placements(AppState& state, Step&& step)
{
    return with_loaded_store(state, [&](StickyStore& store, Intake& intake) -> std::invoke_result_t<Step, StickyStore&> {
        if (store.file.placements_path.empty())
            return change_store(store, intake, std::forward<Step>(step), Unchanged::not_written);
        auto notes_before = store.notes;
        auto changed = std::forward<Step>(step)(store);
        if (changed && store.notes == notes_before)
            return changed;
        if (changed) {
            auto written = write_local_placements(store);
            if (written)
                return changed;
            changed = fail(written.error());
        }
        store.notes = std::move(notes_before);
        return changed;
    });
}

// Removes the deleted notes and tombstones whose days are over and writes the file, only when any is
// due; a failed write keeps them, for a later try.
[[nodiscard]] inline Status remove_expired_deletions(StickyStore& store, Intake& intake, const Clock& clock)
{
    const auto next = next_deletion_expiry(store);
    if (!next || *next > clock.now_ms())
        return {};
    return change_store(store, intake, [&](StickyStore& changing) -> Status {
        (void)purge_expired_deletions(changing, clock);
        return {};
    });
}

}
