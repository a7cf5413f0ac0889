#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace platform::desktop {

// Opens the link with the user's default handler for its scheme.
std::expected<void, std::string> open_uri(std::string_view uri);

}  // namespace platform::desktop
