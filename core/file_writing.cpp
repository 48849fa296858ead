#include "core/file_io.h"

#include "core/posix_file.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace pellora {

using posix::directory_of;
using posix::failure;
using posix::FileDescriptor;
using posix::identity_of;

namespace {

// A write's temporary file is a hidden name beside its target, so the rename stays within one file
// system: ".<name>.pellora-" followed by the six letters or digits that mkostemp chooses. The name
// says whose it is, so that clearing up after a crash removes nothing that another program, or the
// user, keeps under a similar name.
constexpr std::string_view temporary_suffix = "XXXXXX";

std::string temporary_prefix(const std::filesystem::path& target)
{
    return "." + target.filename().string() + ".pellora-";
}

bool is_temporary_of(const std::string& name, const std::string& prefix)
{
    const auto is_letter_or_digit = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    };
    return name.size() == prefix.size() + temporary_suffix.size() && name.starts_with(prefix)
        && std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), is_letter_or_digit);
}

// Writes all bytes; gives the errno of a failure, or 0.
int write_all(const FileDescriptor& file, std::string_view bytes)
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
    return 0;
}

// Flushes the file to the device and closes it; gives the errno of a failure, or 0.
int flush_close(FileDescriptor& file)
{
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

Result<FileIdentity> replace_file(const std::filesystem::path& path, std::optional<FileIdentity> expected,
                                  std::string_view bytes)
{
    // Judged before anything is made, so that a refusal leaves no trace.
    mode_t mode = 0600;
    bool replacing = false;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        if (!expected)
            return fail("cannot write " + path.string() + ": something has been put there since it was found missing");
        if (identity_of(info) != *expected)
            return fail("cannot replace " + path.string()
                        + ": another file has taken its place since it was read or written");
        if (S_ISDIR(info.st_mode))
            return fail("cannot replace " + path.string() + ": it is a directory");
        // Only a file of the user's own passes its permissions on: what someone else put there must not
        // decide who may read the notes.
        if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
            mode = info.st_mode & 0777;
        replacing = true;
    } else if (errno != ENOENT) {
        return fail(path.string() + " cannot be examined: " + std::strerror(errno));
    }

    const auto directory = directory_of(path);
    std::string temporary = (directory / temporary_prefix(path)).string() + std::string(temporary_suffix);
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0)
        return fail(failure("cannot create a temporary file in", directory, errno));
    int error = ::fchmod(file.get(), mode) == 0 ? write_all(file, bytes) : errno;
    if (error == 0 && ::fstat(file.get(), &info) != 0)
        error = errno;
    if (error == 0)
        error = flush_close(file);
    if (error != 0) {
        ::unlink(temporary.c_str());
        return fail(failure("cannot write", temporary, error));
    }
    if (replacing) {
        // Exchanged rather than renamed over, so that a file put in place since the check (a sync tool
        // renames its own in at any time) is seen, put back, and never replaced unseen.
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
            struct stat was {};
            if (::lstat(temporary.c_str(), &was) != 0 || identity_of(was) != *expected) {
                // Put back over ours, or else exchanged back: under the temporary name it would be
                // taken for litter at the next start.
                if (::rename(temporary.c_str(), path.c_str()) != 0
                    && ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0)
                    ::unlink(temporary.c_str());
                return fail("cannot replace " + path.string()
                            + ": another file has taken its place since it was read or written");
            }
            ::unlink(temporary.c_str());
            flush_directory(directory);
            return identity_of(info);
        }
        // File systems that cannot exchange two names, and a file gone meanwhile, are written as any other.
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != ENOENT) {
            error = errno;
            ::unlink(temporary.c_str());
            return fail(failure("cannot replace", path, error));
        }
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
        ::unlink(temporary.c_str());
        return fail(failure("cannot replace", path, error));
    }
    flush_directory(directory);
    return identity_of(info);
}

Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes)
{
    auto existing = find_regular_file(path);
    if (!existing)
        return fail(std::move(existing.error()));
    // Renaming over the link's target, not the link, keeps the link.
    auto written = *existing ? replace_file((*existing)->path, (*existing)->identity, bytes)
                             : replace_file(path, std::nullopt, bytes);
    if (!written)
        return fail(std::move(written.error()));
    return {};
}

void remove_stale_temporaries(const std::filesystem::path& path)
{
    const auto prefix = temporary_prefix(path);
    std::error_code error;
    for (std::filesystem::directory_iterator entry(directory_of(path), error), end; !error && entry != end;
         entry.increment(error)) {
        struct stat info {};
        // A look-alike that is no regular file, or that another account owns, is not ours to remove.
        if (is_temporary_of(entry->path().filename().string(), prefix) && ::lstat(entry->path().c_str(), &info) == 0
            && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
            ::unlink(entry->path().c_str());
    }
}

namespace {

// Makes a new private file named `stem` and the first free number, fills it with `fill` (which gives
// the errno of a failure, or 0) and flushes it; a failure leaves no file.
template <class Fill>
Result<std::filesystem::path> make_numbered_file(const std::string& stem, Fill fill)
{
    for (unsigned number = 1;; ++number) {
        const std::filesystem::path path = stem + std::to_string(number);
        FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (file.get() < 0) {
            if (errno == EEXIST)
                continue;
            return fail(failure("cannot create", path, errno));
        }
        int error = fill(file);
        if (error == 0)
            error = flush_close(file);
        if (error != 0) {
            ::unlink(path.c_str());
            return fail(failure("cannot write", path, error));
        }
        return path;
    }
}

}

Result<std::filesystem::path> write_numbered_file(const std::string& stem, std::string_view bytes)
{
    return make_numbered_file(stem, [bytes](const FileDescriptor& file) { return write_all(file, bytes); });
}

Result<std::filesystem::path> copy_to_numbered_file(const std::filesystem::path& path, FileIdentity expected,
                                                    const std::string& stem)
{
    FileDescriptor source(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (source.get() < 0)
        return fail(failure("cannot open", path, errno));
    struct stat info {};
    if (::fstat(source.get(), &info) != 0)
        return fail(failure("cannot read", path, errno));
    if (!S_ISREG(info.st_mode) || identity_of(info) != expected)
        return fail("cannot read " + path.string() + ": another file has taken its place since it was examined");
    return make_numbered_file(stem, [&source](const FileDescriptor& file) {
        for (;;) {
            const auto sent = ::sendfile(file.get(), source.get(), nullptr, 1 << 20);
            if (sent == 0)
                return 0;
            if (sent < 0 && errno != EINTR)
                return errno;
        }
    });
}

Status create_private_directories(const std::filesystem::path& directory)
{
    if (directory.empty())
        return {};
    struct stat info {};
    if (::stat(directory.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode))
            return fail(failure("cannot create", directory, ENOTDIR));
        return {};
    }
    if (errno != ENOENT)
        return fail(failure("cannot create", directory, errno));
    if (auto parent = create_private_directories(directory.parent_path()); !parent)
        return parent;
    // EEXIST: made by someone else in the meantime, which is as good.
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(failure("cannot create", directory, errno));
    return {};
}

}
