#pragma once

#include "windows/app.h"
#include "core/result.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace pellora {

// The six commands of the note page. nullopt declines a name that is not one of them.
[[nodiscard]] std::optional<Result<nlohmann::json>> dispatch_command(App app, std::string_view name,
                                                                     const nlohmann::json& args);

}
