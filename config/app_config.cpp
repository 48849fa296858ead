#include "config/app_config.h"

#include <array>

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

}
