#pragma once
// Texts that come from Steam: error descriptions and raw strings.
#include <string>
#include <string_view>

namespace vestrel_steam {

// The short description of a failed Steam call, for log lines and messages.
std::string steam_error_text(int result, bool io_failure = false);

}  // namespace vestrel_steam
