#pragma once

// The configuration built into the executable: who the program is and its default window icon.
// The values come from config/CMakeLists.txt, the one place that names them.

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

namespace pellora::config {

[[nodiscard]] std::string_view product_name();
[[nodiscard]] std::string_view version();
// Reverse-domain identifier: names the data directory and the application on the session bus.
[[nodiscard]] std::string_view identifier();

inline constexpr std::uint32_t default_window_icon_size = 32;
// The 32 by 32 icon as 8-bit RGBA samples, row by row, decoded from icons/32x32.png at build time.
[[nodiscard]] std::span<const std::uint8_t> default_window_icon_rgba();

// A delay that tests set through the environment variable `name`, read as whole milliseconds from 0
// to an hour; the standard when unset or not one.
[[nodiscard]] std::chrono::milliseconds milliseconds_from_environment(const char* name,
                                                                      std::chrono::milliseconds standard);

}
