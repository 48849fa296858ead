#pragma once

#include "history/version_store.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace pellora::history {

// The newest version the history holds of a note.
struct LastVersion {
    std::int64_t time_ms = 0;
    NoteState state;
};

// When a note's change makes a version. While a note changes, the state each change replaces becomes
// a version at most once per editing interval; coming to rest, and the moments before a restore, a
// deletion or a backup's restore, always make one of the state they would replace. Never two alike
// in a row: a state equal to the note's newest version makes none.
class VersionPolicy {
public:
    explicit VersionPolicy(std::chrono::milliseconds editing_interval);

    // Whether `state` becomes a version of the note at `now_ms` for `reason`. For editing, `state` is
    // the note before the change, so that the text typed over is what is kept.
    [[nodiscard]] bool makes_version(const std::optional<LastVersion>& last, Reason reason, const NoteState& state,
                                     std::int64_t now_ms) const;

private:
    std::chrono::milliseconds m_editing_interval;
};

}
