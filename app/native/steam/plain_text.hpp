#pragma once
// Small text rules shared by the readers of Steam's and DayZ's files.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// Names from the system (process names, file endings, Steam's keys) compare
// without regard to ASCII case; other letters compare exactly.

inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string ascii_lowered(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = ascii_lower(c);
  return out;
}

inline bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// Unicode white space: tab to carriage return, space, next line, no-break
// space and the other Unicode space separators (-1, an invalid byte, is none).
bool is_unicode_space(long code_point);

// Unicode white space at both ends removed (what "trimmed" means for names
// and for lines of Steam's and DayZ's text files).
std::string_view trim_space(std::string_view s);

// Splits at "\n", dropping one "\r" before each; a final empty piece after a
// trailing "\n" is not a line.
std::vector<std::string_view> split_lines(std::string_view text);

// The first `count` characters (Unicode scalar values) of valid UTF-8 text.
std::string_view first_chars(std::string_view utf8, std::size_t count);

// An unsigned decimal number: only digits, at least one, no overflow.
std::optional<std::uint64_t> parse_u64(std::string_view digits);

}  // namespace tarnwick
