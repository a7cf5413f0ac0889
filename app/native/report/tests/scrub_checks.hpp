#pragma once
// What a scrubbed text must never hold, checked by the scrubber's random
// tests and by its fuzz target alike.
#include <cstddef>
#include <string_view>

namespace tarnwick::report::checks {

// A Steam id: seventeen digits starting 7656119, not part of a longer number.
inline bool has_steam_id(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] < '0' || s[i] > '9') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
    if (end - i == 17 && s.substr(i, 7) == "7656119") return true;
    i = end;
  }
  return false;
}

// Every occurrence of `option` is followed by `replacement`.
inline bool every_value_masked(std::string_view s, std::string_view option, std::string_view replacement) {
  for (auto at = s.find(option); at != std::string_view::npos; at = s.find(option, at + 1))
    if (s.substr(at + option.size()).substr(0, replacement.size()) != replacement) return false;
  return true;
}

}  // namespace tarnwick::report::checks
