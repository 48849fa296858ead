#pragma once

#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pellora {

// Whole-file operations on the local file system; failures carry the path and the system's reason.

// Which file a name leads to: the same device and inode are the same file under any name. Its kind
// (regular file, link, ...) tells an inode number used again for another kind of entry.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t kind = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct RegularFile {
    std::filesystem::path path;
    FileIdentity identity;
};

// What a read refuses beyond anything but a regular file.
struct ReadRules {
    // Any file but this one: another has taken its place since it was examined.
    std::optional<FileIdentity> expected{};
    // A symbolic link at the path, rather than following it.
    bool follow_link = true;
    // A file larger than this, before anything of it is read.
    std::optional<std::uint64_t> max_bytes{};
};

// Reads the whole file. It is opened without waiting and examined once open, so a FIFO or device put
// in its place never blocks: anything but a regular file is refused, and so is what the rules refuse.
[[nodiscard]] Result<std::string> read_file(const std::filesystem::path& path, const ReadRules& rules = {});

// The regular file that `path` names: the path itself, or the final target of its symbolic links.
// Nothing when the path does not exist. Fails, naming the path and the reason, when it names anything
// else (a FIFO, a device, a directory), a link leads nowhere, or it cannot be examined. A link is
// followed only into a folder that the user owns and that neither group nor others may write: anyone
// else who can change a link or file there could choose what a write replaces. Nothing is opened, so
// a FIFO never blocks the caller.
[[nodiscard]] Result<std::optional<RegularFile>> find_regular_file(const std::filesystem::path& path);

// What is at a path itself, examined without following a symbolic link.
struct Entry {
    FileIdentity identity;
    std::uint64_t size = 0;
    // Why it is not to be read: a symbolic link, anything but a regular file, or another account's
    // file, in words that follow the path. None: a regular file of the user's own.
    std::optional<std::string> refused{};
};

// What is at `path` itself, in a folder that others may write (a synced one): nothing when the path
// does not exist. A link there is never followed: whoever put it there chose where it leads. Nothing is
// opened, so a FIFO never blocks the caller.
[[nodiscard]] Result<std::optional<Entry>> examine_entry(const std::filesystem::path& path);

// The bytes of the regular file that find_regular_file finds at `path`, read as read_file reads it;
// nothing when the path does not exist.
[[nodiscard]] Result<std::optional<std::string>> read_file_if_present(const std::filesystem::path& path,
                                                                      std::optional<std::uint64_t> max_bytes = {});

// Replaces the file at `path` (a name that is not followed if it is a link) so that a crash at any
// instant leaves either its old or its new content: the bytes go to a temporary file in the same
// directory, are flushed to disk, and the temporary file is renamed over it (exchanged with it, where
// the file system can, so that a file renamed in meanwhile is put back). Only the `expected` file
// is replaced (a link or FIFO that was examined and refused may be: the name is then ours again, never
// a folder), and a file of the user's own keeps its permission bits; anything else gives way to a file
// private to the user. Anything else found there (with no `expected`, anything at all) is left alone and the write
// refused. Gives the identity of the file now in place. The directory must exist; a failure leaves no
// temporary file behind.
[[nodiscard]] Result<FileIdentity> replace_file(const std::filesystem::path& path,
                                                std::optional<FileIdentity> expected, std::string_view bytes);

// replace_file on the regular file that find_regular_file finds now, or a new file at `path`.
[[nodiscard]] Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// Removes the temporary files that writes of `path` cut off by a crash left beside it: only regular
// files of the user's own under the names replace_file makes, in that one directory. Only for a caller
// that knows no write of the file is under way there. Best effort: litter that stays harms nothing.
void remove_stale_temporaries(const std::filesystem::path& path);

// Writes the bytes, flushed, to a new file named `stem` followed by the first number from 1 up whose
// name is free, and gives its path. An existing file is never overwritten.
[[nodiscard]] Result<std::filesystem::path> write_numbered_file(const std::string& stem, std::string_view bytes);

// Copies the regular file at `path` (not through a link, and only the `expected` one) to a new file as
// write_numbered_file names it, without holding it in memory, and gives the copy's path.
[[nodiscard]] Result<std::filesystem::path> copy_to_numbered_file(const std::filesystem::path& path, FileIdentity expected,
                                                                  const std::string& stem);

// Creates the directory and any missing parents, each new one private to the user (mode 0700). An
// existing directory is left as it is.
[[nodiscard]] Status create_private_directories(const std::filesystem::path& directory);

}
