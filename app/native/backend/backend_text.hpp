#pragma once
// Text rules of the backend client. White space as the backend address and
// the cache's entity tags see it: the Unicode White_Space set, not only ASCII
// blanks, because both values may be pasted from anywhere.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwick {

// `text` without white space at either end. Text that is not valid UTF-8 is
// trimmed only as far as it decodes.
std::string_view trim_unicode_space(std::string_view text);

// Whether any character of `text` is white space.
bool has_unicode_space(std::string_view text);

// A "Retry-After" header as whole seconds: an optional "+", then digits only,
// within 32 bits, after trimming. Dates, signs and fractions give nullopt.
std::optional<std::uint32_t> parse_retry_after(std::string_view header);

}  // namespace tarnwick
