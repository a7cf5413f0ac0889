#pragma once
// How an operating-system error reads inside a text for the player: the
// system's message for the code, a blank and "(os error {code})".
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

namespace platform {

inline std::string os_error_text(std::string_view message, int code) {
  return fmt::format("{} (os error {})", message, code);
}

inline std::string os_error_text(const std::error_code& ec) { return os_error_text(ec.message(), ec.value()); }

// A code of the system's own kind (errno here, GetLastError on Windows).
inline std::string os_error_text(int code) { return os_error_text(std::error_code(code, std::system_category())); }

}  // namespace platform
