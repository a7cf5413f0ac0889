#pragma once
#include <cstddef>
#include <string_view>

namespace tarnwick {

// Reads the UTF-8 character at s[i] and moves i past it. Answers its code
// point, or -1 for a byte that does not start a well-formed sequence (then i
// moves by that one byte).
long next_code_point(std::string_view s, std::size_t& i);

}  // namespace tarnwick
