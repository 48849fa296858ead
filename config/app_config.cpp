/*
 * Serves build-time constants and the icon bytes without copying them, and parses delays from the
 * environment, with the caller's standard for unusable text.
 */
#include "config/app_config.h"

#include <array>
#include <cstdlib>

namespace pellora::config {

namespace {
constexpr std::array<std::uint8_t, default_window_icon_size * default_window_icon_size * 4> icon_rgba = {
#include "default_window_icon.inc"
};
}

std::string_view product_name() { return PELLORA_PRODUCT_NAME; }
std::string_view version() { return PELLORA_VERSION; }
std::string_view identifier() { return PELLORA_IDENTIFIER; }

std::span<const std::uint8_t> default_window_icon_rgba() { return icon_rgba; }

std::chrono::milliseconds milliseconds_from_environment(const char* name, std::chrono::milliseconds standard)
{
    const char* setting = std::getenv(name);
    if (!setting || !*setting)
        return standard;
    char* end = nullptr;
    const long value = std::strtol(setting, &end, 10);
    // Text left over, as in "250ms", gives the standard; strtol clamps an overflow to LONG_MAX or
    // LONG_MIN, both outside the range.
    return *end == '\0' && value >= 0 && value <= 3'600'000 ? std::chrono::milliseconds(value) : standard;
}

}
