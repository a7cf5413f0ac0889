#pragma once
// Letter case beyond ASCII, for rules that compare names without regard to
// case. Lower-casing is Unicode's full mapping taken one character at a time
// and without the rules of any one language, so it is the same on every
// machine whatever its locale.
#include <optional>
#include <string>
#include <string_view>

namespace platform::desktop {

// The text lower-cased, when no character's lower-case form has another UTF-8
// length than the character itself (so every position in the result is the
// same position in the text); otherwise nothing. Bytes that are not valid
// UTF-8 stay as they are.
std::optional<std::string> lower_case_same_length(std::string_view utf8);

}  // namespace platform::desktop
