#pragma once
// Text helpers shared by the decoders: Unicode White_Space trimming of UTF-8.
#include <string_view>

namespace vornick::detail {

// Removes Unicode White_Space characters from both ends of UTF-8 text.
std::string_view trim_white_space(std::string_view text);

}  // namespace vornick::detail
