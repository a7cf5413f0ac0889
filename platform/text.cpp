#include "platform/text.hpp"

namespace platform {

long next_code_point(std::string_view s, std::size_t& i) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned c = p[i];
  if (c < 0x80) {
    ++i;
    return c;
  }
  // Length, and the range of the second byte that keeps the form shortest
  // and below U+10FFFF without surrogates.
  std::size_t need = 0;
  unsigned lo = 0x80, hi = 0xBF;
  long cp = 0;
  if (c >= 0xC2 && c <= 0xDF) need = 1, cp = c & 0x1F;
  else if (c == 0xE0) need = 2, lo = 0xA0, cp = c & 0x0F;
  else if (c == 0xED) need = 2, hi = 0x9F, cp = c & 0x0F;
  else if (c >= 0xE1 && c <= 0xEF) need = 2, cp = c & 0x0F;
  else if (c == 0xF0) need = 3, lo = 0x90, cp = c & 0x07;
  else if (c == 0xF4) need = 3, hi = 0x8F, cp = c & 0x07;
  else if (c >= 0xF1 && c <= 0xF3) need = 3, cp = c & 0x07;
  std::size_t got = 0;
  while (got < need && i + 1 + got < s.size()) {
    const unsigned b = p[i + 1 + got];
    if (got == 0 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) break;
    cp = (cp << 6) | (b & 0x3F);
    ++got;
  }
  i += 1 + got;
  return need > 0 && got == need ? cp : -1;
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();)
    if (next_code_point(s, i) < 0) return false;
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t start = i;
    if (next_code_point(bytes, i) < 0) out += kReplacement;
    else out.append(bytes.substr(start, i - start));
  }
  return out;
}

}  // namespace platform
