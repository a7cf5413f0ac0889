#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// One variable of the process environment as the OS holds it (raw bytes).
std::optional<std::string> get_env(std::string_view name);

// Sets or removes one variable of this process's own environment (children
// started afterwards inherit it).
void set_env(std::string_view name, std::string_view value);
void unset_env(std::string_view name);

}  // namespace platform
