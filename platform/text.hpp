#pragma once
// UTF-8 text, the one set of rules for the whole program: what counts as
// valid, how invalid bytes from the system or a peer become text, and how
// text is read one character at a time.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s);

// Reads the character at s[i] and moves i past it. Answers its code point,
// or -1 for bytes that do not form a valid character; i then moves past the
// longest start of a valid sequence there (at least one byte), the same piece
// that to_utf8_lossy replaces by one U+FFFD.
long next_code_point(std::string_view s, std::size_t& i);

// The text with every invalid piece replaced by U+FFFD, for bytes from the
// system (paths, file names) or a peer that must become text without failing.
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace platform
