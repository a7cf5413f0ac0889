#pragma once
#include <string>
#include <string_view>

namespace platform {

// The text with every invalid UTF-8 sequence replaced by U+FFFD, for bytes
// from the system (paths, file names) that must become text without failing.
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace platform
