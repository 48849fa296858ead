#pragma once

#include <string>

namespace pellora {

// A random version-4 UUID from the operating system's randomness, as 32 lowercase hex digits.
[[nodiscard]] std::string random_uuid_hex();

}
