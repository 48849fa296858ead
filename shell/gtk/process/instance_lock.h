#pragma once

// One process per data directory: an exclusive flock on a file in it, held while the process runs.
// This guards the store where no session bus makes the application unique.

#include "core/result.h"

#include <filesystem>
#include <optional>

namespace pellora::shell::gtk {

class InstanceLock {
public:
    // The lock, nothing when another process holds it, or the error text for every other reason it
    // cannot be taken. The directory is created first when missing, private to the user.
    [[nodiscard]] static Result<std::optional<InstanceLock>> try_acquire(const std::filesystem::path& file);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

private:
    explicit InstanceLock(int descriptor) : m_descriptor(descriptor) {}
    int m_descriptor = -1;
};

}
