/*
 * Turns arbitrary bytes into well-formed UTF-8 and trims Unicode white space from both ends of a
 * text. Neither operation reports an error: decode_text puts a replacement character where a
 * sequence is broken, and trim_white_space stops at whatever it can't read as a space. Trimming
 * walks forward with code_point_at and backward with code_point_start_before, which finds where
 * the last character begins.
 */
#include <cstdint>
#include <string>

#include "vornick/wire.hpp"

namespace vornick {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool in(std::uint8_t b, std::uint8_t lo, std::uint8_t hi) { return b >= lo && b <= hi; }

}  // namespace

std::string decode_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // `need` counts the bytes that must follow the lead. The narrowed second-byte ranges shut out
    // overlong forms (after E0 and F0), surrogates (after ED) and values above U+10FFFF (after
    // F4).
    std::size_t need = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
    if (in(lead, 0xC2, 0xDF)) {
      need = 1;
    } else if (lead == 0xE0) {
      need = 2, lo = 0xA0;
    } else if (in(lead, 0xE1, 0xEC) || in(lead, 0xEE, 0xEF)) {
      need = 2;
    } else if (lead == 0xED) {
      need = 2, hi = 0x9F;
    } else if (lead == 0xF0) {
      need = 3, lo = 0x90;
    } else if (in(lead, 0xF1, 0xF3)) {
      need = 3;
    } else if (lead == 0xF4) {
      need = 3, hi = 0x8F;
    } else {
      out.append(kReplacement);
      ++i;
      continue;
    }
    // `taken` covers the lead and the bytes accepted so far. The byte that breaks a sequence is
    // not consumed but read again as a lead, so E2 82 41 becomes one replacement followed by 'A'.
    std::size_t taken = 1;
    bool ok = true;
    for (std::size_t k = 0; k < need; ++k) {
      if (i + taken >= n) {
        ok = false;
        break;
      }
      const auto b = static_cast<std::uint8_t>(bytes[i + taken]);
      const bool fits = k == 0 ? in(b, lo, hi) : in(b, 0x80, 0xBF);
      if (!fits) {
        ok = false;
        break;
      }
      ++taken;
    }
    if (ok) {
      out.append(bytes.substr(i, taken));
    } else {
      out.append(kReplacement);  // one replacement for the maximal subpart
    }
    i += taken;
  }
  return out;
}

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point that starts at `at` and its length; invalid bytes count as
// a one-byte non-space.
std::pair<char32_t, std::size_t> code_point_at(std::string_view s, std::size_t at) {
  const auto b0 = static_cast<std::uint8_t>(s[at]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
  if (len == 1 || at + len > s.size()) return {0xFFFD, 1};
  // The mask strips the length bits from the lead: for three bytes, 0x7F >> 3 leaves 0x0F, so E3
  // 80 80 decodes to 0x3000.
  char32_t c = b0 & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<std::uint8_t>(s[at + k]) & 0x3F);
  return {c, len};
}

// Start of the code point that ends just before `end`.
std::size_t code_point_start_before(std::string_view s, std::size_t end) {
  // `end` must be above zero. The search backs over continuation bytes but spans at most four
  // bytes, the longest UTF-8 sequence.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<std::uint8_t>(s[start]) & 0xC0) == 0x80) --start;
  return start;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto [c, len] = code_point_at(text, begin);
    if (!is_white_space(c)) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = code_point_start_before(text, end);
    auto [c, len] = code_point_at(text, start);
    // The decoded character has to finish exactly at `end`; otherwise the tail holds stray bytes,
    // and trimming stops there.
    if (start + len != end || !is_white_space(c)) break;
    end = start;
  }
  // The result points into the caller's text and is empty when the text is all white space.
  return text.substr(begin, end - begin);
}

}  // namespace vornick
