#pragma once
// Unicode letter case, for comparing names the way a player reads them
// ("ÄRA" and "ära" are the same mod name).
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Every character in its lower-case form (Unicode's simple case mapping,
// one character for one); bytes that are not valid UTF-8 stay as they are.
std::string unicode_lowercase(std::string_view utf8);

// The same mapping, when no character's lower-case form has another UTF-8
// length than the character itself (so every position in the result is the
// same position in the text); otherwise nothing. U+0130 counts by its full
// form ("i" followed by U+0307, three bytes for two). The result is the same
// on every machine, whatever its locale.
std::optional<std::string> lower_case_same_length(std::string_view utf8);

}  // namespace platform
