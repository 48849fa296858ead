/*
 * Draws 16 bytes from the kernel's random source, sets the UUID version and variant bits in them
 * and spells them as hex.
 */
#include "core/random_id.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <exception>

namespace pellora {

std::string random_uuid_hex()
{
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    // getrandom may be interrupted by a signal, so the loop asks again for what is still lacking.
    while (filled < bytes.size()) {
        const auto got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got > 0)
            filled += static_cast<std::size_t>(got);
        else if (errno != EINTR)
            std::terminate(); // getrandom blocks until the pool is ready; other errors mean no usable kernel
    }
    // The high digit becomes 4, so 0xab turns into 0x4b; below, the top two bits become 10, so
    // 0xff turns into 0xbf.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);

    static constexpr char hex_digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(32);
    for (const auto byte : bytes) {
        text += hex_digits[byte >> 4];
        text += hex_digits[byte & 0xf];
    }
    return text;
}

}
