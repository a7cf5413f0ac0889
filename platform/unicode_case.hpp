#pragma once
// Unicode letter case, for comparing names the way a player reads them
// ("ÄRA" and "ära" are the same mod name).
#include <string>
#include <string_view>

namespace platform {

// Every character in its lower-case form (Unicode's simple case mapping,
// one character for one); bytes that are not valid UTF-8 stay as they are.
std::string unicode_lowercase(std::string_view utf8);

}  // namespace platform
