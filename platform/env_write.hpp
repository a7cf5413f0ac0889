#pragma once
#include <string_view>

namespace platform {

// Sets one variable of this process's own environment (children inherit it).
void set_env(std::string_view name, std::string_view value);
void unset_env(std::string_view name);

}  // namespace platform
