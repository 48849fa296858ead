#pragma once

// What the history keeps: the versions past the limits removed, and the space they took given back
// to the file system.

#include "core/result.h"
#include "history/history_file.h"
#include "history/version_store.h"

#include <cstdint>

namespace pellora::history {

// Gives how many versions went.
[[nodiscard]] Result<std::int64_t> prune_versions(const HistoryFile& file, std::int64_t now_ms, const PruneLimits& limits);

}
