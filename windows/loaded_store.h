#pragma once

#include "core/app_state.h"
#include "core/result.h"
#include "core/store.h"

#include <type_traits>
#include <utility>

namespace pellora {

// Runs one store step under the lock, with the store known to be loaded, and releases the lock on
// return, so callers touch windows only afterwards. The step gives a Result; so does this.
template <class Step>
[[nodiscard]] std::invoke_result_t<Step, StickyStore&> with_loaded_store(AppState& state, Step&& step)
{
    auto guard = store_mut(state);
    if (!guard)
        return fail(guard.error());
    std::optional<StickyStore>& store = **guard;
    if (!store)
        return fail(errors::store_not_initialized);
    return std::forward<Step>(step)(*store);
}

}
