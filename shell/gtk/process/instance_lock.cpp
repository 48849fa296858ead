#include "shell/gtk/process/instance_lock.h"

#include "core/file_io.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pellora::shell::gtk {

Result<std::optional<InstanceLock>> InstanceLock::try_acquire(const std::filesystem::path& file)
{
    if (auto made = create_private_directories(file.parent_path()); !made)
        return fail(std::move(made.error()));

    // Close-on-exec: a browser started from a note must not inherit the lock and keep it after we end.
    const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return fail("cannot open the lock file " + file.string() + ": " + std::strerror(errno));
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno;
        ::close(descriptor);
        // Only another holder means another process serves the directory; any other reason (no lock
        // support on the file system, for one) proves nothing, and running unguarded is never safe.
        if (reason == EWOULDBLOCK)
            return std::nullopt;
        return fail("cannot lock " + file.string() + ": " + std::strerror(reason));
    }
    return InstanceLock(descriptor);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept
{
    std::swap(m_descriptor, other.m_descriptor);
    return *this;
}

InstanceLock::~InstanceLock()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

}
