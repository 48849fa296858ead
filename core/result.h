#pragma once

#include <expected>
#include <string>

namespace pellora {

// Failures carry the exact text that callers show or pass on; no error codes.
template <class T>
using Result = std::expected<T, std::string>;
using Status = Result<void>;

[[nodiscard]] inline std::unexpected<std::string> fail(std::string text)
{
    return std::unexpected(std::move(text));
}

namespace errors {
inline constexpr const char* note_not_found = "Note not found";
inline constexpr const char* note_not_deleted = "Note is not deleted";
inline constexpr const char* store_not_initialized = "Store is not initialized";
inline constexpr const char* poisoned_lock = "poisoned lock: another task failed inside";
}

}
