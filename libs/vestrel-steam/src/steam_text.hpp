#pragma once
// Texts that come from Steam: error descriptions and raw strings.
#include <string>
#include <string_view>

namespace vestrel_steam {

// The short description of a failed Steam call, for log lines and messages.
std::string steam_error_text(int result, bool io_failure = false);

// Steam's raw bytes as UTF-8 text; each invalid sequence becomes U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace vestrel_steam
