#include "platform/desktop/text_case.hpp"

#include <glib.h>

#include "platform/text.hpp"

namespace platform::desktop {
namespace {

// GLib's per-character mapping is the simple one; the only character whose
// full lower-case form differs from it without a language rule is U+0130,
// whose full form is "i" followed by U+0307 (three bytes for two).
constexpr gunichar kCapitalIWithDot = 0x0130;

}  // namespace

std::optional<std::string> lower_case_same_length(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::size_t start = i;
    const long cp = platform::next_code_point(utf8, i);
    if (cp < 0) {
      out.append(utf8.substr(start, i - start));
      continue;
    }
    if (cp < 0x80) {
      const char c = static_cast<char>(cp);
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
      continue;
    }
    if (cp == kCapitalIWithDot) return std::nullopt;
    char encoded[6];
    const gint length = g_unichar_to_utf8(g_unichar_tolower(static_cast<gunichar>(cp)), encoded);
    if (static_cast<std::size_t>(length) != i - start) return std::nullopt;
    out.append(encoded, static_cast<std::size_t>(length));
  }
  return out;
}

}  // namespace platform::desktop
