#include "backend/backend_text.hpp"

#include <cstdint>
#include <optional>

namespace tarnwick {
namespace {

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

struct Decoded {
  char32_t c;
  std::size_t length;
};

// The code point that starts at `at`, or nullopt when the bytes there are not
// a well-formed sequence.
std::optional<Decoded> decode_at(std::string_view s, std::size_t at) {
  const auto b0 = static_cast<std::uint8_t>(s[at]);
  std::size_t length = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > s.size()) return std::nullopt;
  char32_t c = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<std::uint8_t>(s[at + k]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  return Decoded{c, length};
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto d = decode_at(text, begin);
    if (!d || !is_space(d->c)) break;
    begin += d->length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    auto d = decode_at(text, start);
    if (!d || start + d->length != end || !is_space(d->c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool has_unicode_space(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    auto d = decode_at(text, at);
    if (!d) {
      ++at;
      continue;
    }
    if (is_space(d->c)) return true;
    at += d->length;
  }
  return false;
}

std::optional<std::uint32_t> parse_retry_after(std::string_view header) {
  std::string_view v = trim_unicode_space(header);
  if (v.starts_with('+')) v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace tarnwick
