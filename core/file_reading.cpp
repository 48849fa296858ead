/*
 * Reads whole files and tells what a path names. find_regular_file and examine_entry look with
 * lstat and open nothing, while read_file opens first and then judges the open descriptor, so its
 * checks concern the very file it reads. read_file_if_present joins the two: the path and identity
 * that find_regular_file gives become the file that read_file expects, and one with another
 * identity put there in between is refused.
 */
#include "core/file_io.h"

#include "core/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace pellora {

using posix::directory_of;
using posix::failure;
using posix::FileDescriptor;
using posix::identity_of;
using posix::kind_of;

namespace {

// Beyond this many links in a chain the kernel gives up too.
constexpr int max_link_hops = 40;

// Whoever may change the entries of a folder decides where a name in it leads; only the user may.
std::optional<std::string> untrusted(const std::filesystem::path& folder)
{
    struct stat info {};
    // stat, not lstat: a folder reached through a link is judged by the directory it leads to.
    if (::stat(folder.c_str(), &info) != 0)
        return "lies in " + folder.string() + ", which cannot be examined: " + std::strerror(errno);
    if (info.st_uid != ::geteuid())
        return "lies in " + folder.string() + ", a folder that belongs to another account";
    // Mode 0755 leaves 0 under this mask and passes; 0775 leaves 0020 and is refused.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "lies in " + folder.string() + ", a folder that other accounts can write";
    return std::nullopt;
}

}

Result<std::string> read_file(const std::filesystem::path& path, const ReadRules& rules)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (rules.follow_link ? 0 : O_NOFOLLOW)));
    if (file.get() < 0)
        return fail(failure("cannot open", path, errno));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return fail(failure("cannot read", path, errno));
    if (!S_ISREG(info.st_mode))
        return fail(path.string() + " is " + std::string(kind_of(info.st_mode)) + ", not a regular file");
    if (rules.expected && identity_of(info) != *rules.expected)
        return fail("cannot read " + path.string() + ": another file has taken its place since it was examined");
    // A file of exactly max_bytes passes.
    if (rules.max_bytes && static_cast<std::uint64_t>(info.st_size) > *rules.max_bytes)
        return fail("cannot read " + path.string() + ": larger than " + std::to_string(*rules.max_bytes) + " bytes");
    std::string bytes;
    // The size only saves reallocations; the end of the file is where read gives 0. A file of
    // 150000 bytes typically arrives as 65536, 65536 and 18928, then 0.
    if (info.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const auto got = ::read(file.get(), buffer, sizeof buffer);
        if (got == 0)
            return bytes;
        if (got < 0) {
            // Interrupted before any byte was taken, so trying again loses nothing.
            if (errno == EINTR)
                continue;
            return fail(failure("cannot read", path, errno));
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

Result<std::optional<RegularFile>> find_regular_file(const std::filesystem::path& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        // Only a missing name counts as absent. A link whose target is missing passes lstat here
        // and fails in the loop below.
        if (errno == ENOENT)
            return std::nullopt;
        return fail(path.string() + " cannot be examined: " + std::strerror(errno));
    }
    if (S_ISREG(info.st_mode))
        return RegularFile{path, identity_of(info)};
    if (!S_ISLNK(info.st_mode))
        return fail(path.string() + " is " + std::string(kind_of(info.st_mode)) + ", not a regular file");

    // Followed link by link rather than by stat, to name where a broken chain ends, to judge each
    // folder it passes through, and to know the file that a write must replace.
    std::filesystem::path target = path;
    std::string described;
    // For a -> b -> file, hop 0 reads a and finds the link b, hop 1 reads b and returns the file
    // under its own path.
    for (int hop = 0; hop < max_link_hops; ++hop) {
        std::error_code error;
        // An absolute target replaces the folder when joined below.
        const auto next = std::filesystem::read_symlink(target, error);
        if (error)
            return fail(path.string() + " cannot be examined: " + error.message());
        // A relative target is relative to the directory of the link that holds it.
        target = target.parent_path() / next;
        described = path.string() + " is a symbolic link to " + target.string() + ", which ";
        if (::lstat(target.c_str(), &info) != 0) {
            if (errno == ENOENT)
                return fail(described + "does not exist");
            return fail(described + "cannot be examined: " + std::strerror(errno));
        }
        // Checked before the target's kind, so the folder of an intermediate link must pass as
        // well as that of the final file.
        if (auto refused = untrusted(directory_of(target)))
            return fail(described + *refused);
        if (S_ISREG(info.st_mode))
            return RegularFile{target, identity_of(info)};
        if (!S_ISLNK(info.st_mode))
            return fail(described + "is " + std::string(kind_of(info.st_mode)) + ", not a regular file");
    }
    // Reached when the 40th target is still a link, as in a loop.
    return fail(described + "cannot be examined: " + std::strerror(ELOOP));
}

Result<std::optional<Entry>> examine_entry(const std::filesystem::path& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        return fail(path.string() + " cannot be examined: " + std::strerror(errno));
    }
    Entry entry{identity_of(info), static_cast<std::uint64_t>(info.st_size)};
    // A refusal is still a successful result, so the caller keeps the identity. Kind comes before
    // owner: another account's FIFO is reported as a FIFO.
    if (S_ISLNK(info.st_mode))
        entry.refused = "a symbolic link";
    else if (!S_ISREG(info.st_mode))
        entry.refused = std::string(kind_of(info.st_mode));
    else if (info.st_uid != ::geteuid())
        entry.refused = "a file of another account's";
    return entry;
}

Result<std::optional<std::string>> read_file_if_present(const std::filesystem::path& path,
                                                        std::optional<std::uint64_t> max_bytes)
{
    auto found = find_regular_file(path);
    if (!found)
        return fail(std::move(found.error()));
    // The outer result tells failure, the inner optional absence.
    if (!*found)
        return std::nullopt;
    auto bytes = read_file((*found)->path, {.expected = (*found)->identity, .max_bytes = max_bytes});
    if (!bytes)
        return fail(std::move(bytes.error()));
    return std::move(*bytes);
}

}
