#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// One variable of the process environment as the OS holds it (raw bytes).
std::optional<std::string> get_env(std::string_view name);

}  // namespace platform
