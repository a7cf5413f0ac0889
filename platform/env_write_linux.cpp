/*
 * Changes environment variables through the C library, copying each view first because setenv and
 * unsetenv need null-terminated text.
 */
#include "platform/env_write.hpp"

#include <cstdlib>
#include <string>

namespace platform {

void set_env(std::string_view name, std::string_view value) {
  ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

void unset_env(std::string_view name) { ::unsetenv(std::string(name).c_str()); }

}  // namespace platform
