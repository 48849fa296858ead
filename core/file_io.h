#pragma once

#include "core/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace pellora {

// Whole-file operations on the local file system; failures carry the path and the system's reason.

[[nodiscard]] Result<std::string> read_file(const std::filesystem::path& path);

// Replaces the file so that a crash at any instant leaves either its old or its new content: the
// bytes go to a temporary file in the same directory, are flushed to disk, and the temporary file is
// renamed over the target. The directory must exist; a failure leaves no temporary file behind.
[[nodiscard]] Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// Writes the bytes, flushed, to a new file named `stem` followed by the first number from 1 up whose
// name is free, and gives its path. An existing file is never overwritten.
[[nodiscard]] Result<std::filesystem::path> write_numbered_file(const std::string& stem, std::string_view bytes);

}
