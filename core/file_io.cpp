#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pellora {

namespace {

std::string failure(std::string_view what, const std::filesystem::path& path, int error)
{
    return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

// Owns one open file descriptor.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    [[nodiscard]] int get() const { return m_fd; }

    // Closing can report a late write error, so it is checked where data was written.
    [[nodiscard]] int close()
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

// Writes all bytes, flushes them to the device and closes; gives the errno of the first failure, or 0.
int write_flush_close(FileDescriptor& file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const auto written = ::write(file.get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::fsync(file.get()) != 0 || file.close() != 0)
        return errno;
    return 0;
}

// Makes the rename itself durable. Some file systems refuse fsync on a directory; the new content is
// in place either way, so that refusal is not a failure of the write.
void flush_directory(const std::filesystem::path& directory)
{
    FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        static_cast<void>(::fsync(dir.get()));
}

}

Result<std::string> read_file(const std::filesystem::path& path)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return fail(failure("cannot open", path, errno));
    std::string bytes;
    struct stat info {};
    if (::fstat(file.get(), &info) == 0 && info.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const auto got = ::read(file.get(), buffer, sizeof buffer);
        if (got == 0)
            return bytes;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return fail(failure("cannot read", path, errno));
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes)
{
    const auto directory = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // A hidden name beside the target, so the rename stays within one file system.
    std::string temporary = directory.string();
    temporary += "/.";
    temporary += path.filename().string();
    temporary += ".XXXXXX";
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0)
        return fail(failure("cannot create a temporary file in", directory, errno));

    if (const int error = write_flush_close(file, bytes); error != 0) {
        ::unlink(temporary.c_str());
        return fail(failure("cannot write", temporary, error));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return fail(failure("cannot replace", path, error));
    }
    flush_directory(directory);
    return {};
}

Result<std::filesystem::path> write_numbered_file(const std::string& stem, std::string_view bytes)
{
    for (unsigned number = 1;; ++number) {
        const std::filesystem::path path = stem + std::to_string(number);
        FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (file.get() < 0) {
            if (errno == EEXIST)
                continue;
            return fail(failure("cannot create", path, errno));
        }
        if (const int error = write_flush_close(file, bytes); error != 0) {
            ::unlink(path.c_str());
            return fail(failure("cannot write", path, error));
        }
        return path;
    }
}

}
