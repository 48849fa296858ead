#pragma once

#include "core/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pellora {

// Whole-file operations on the local file system; failures carry the path and the system's reason.

[[nodiscard]] Result<std::string> read_file(const std::filesystem::path& path);

// The regular file that `path` names: the path itself, or the final target of its symbolic links.
// Nothing when the path does not exist. Fails, naming the path and the reason, when it names anything
// else (a FIFO, a device, a directory), a link leads nowhere, or it cannot be examined. Nothing is
// opened, so a FIFO never blocks the caller.
[[nodiscard]] Result<std::optional<std::filesystem::path>> find_regular_file(const std::filesystem::path& path);

// Replaces the file so that a crash at any instant leaves either its old or its new content: the
// bytes go to a temporary file in the same directory, are flushed to disk, and the temporary file is
// renamed over the target. Through a symbolic link the link's final target is replaced and the link
// stays. Refuses what find_regular_file refuses. The directory must exist; a failure leaves no
// temporary file behind.
[[nodiscard]] Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// Removes the temporary files that writes of `path` cut off by a crash left beside it. Only for a
// caller that knows no write of the file is under way. Best effort: litter that stays harms nothing.
void remove_stale_temporaries(const std::filesystem::path& path);

// Writes the bytes, flushed, to a new file named `stem` followed by the first number from 1 up whose
// name is free, and gives its path. An existing file is never overwritten.
[[nodiscard]] Result<std::filesystem::path> write_numbered_file(const std::string& stem, std::string_view bytes);

// Creates the directory and any missing parents, each new one private to the user (mode 0700). An
// existing directory is left as it is.
[[nodiscard]] Status create_private_directories(const std::filesystem::path& directory);

}
