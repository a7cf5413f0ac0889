#include "platform/unicode_case.hpp"

#include <locale.h>
#include <wctype.h>

#include "platform/text.hpp"

namespace platform {
namespace {

// The C library's Unicode tables, whatever locale the process runs in.
locale_t unicode_locale() {
  static const locale_t loc = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The lower-case form of one character beyond ASCII.
char32_t lower_code_point(char32_t c) {
  const locale_t loc = unicode_locale();
  const wint_t lower = loc ? ::towlower_l(static_cast<wint_t>(c), loc) : static_cast<wint_t>(c);
  // A mapping the tables don't give as a valid character keeps the original.
  const bool valid = lower <= 0x10FFFF && !(lower >= 0xD800 && lower <= 0xDFFF);
  return valid ? static_cast<char32_t>(lower) : c;
}

char ascii_lower(long c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); }

// Its only full lower-case form that differs from the simple one without a
// language rule.
constexpr long kCapitalIWithDot = 0x0130;

// Lowers every character; with `same_length`, gives up on the first one
// whose lower-case form has another UTF-8 length.
std::optional<std::string> lowercase(std::string_view utf8, bool same_length) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::size_t start = i;
    const long c = next_code_point(utf8, i);
    if (c < 0) {
      out.append(utf8.substr(start, i - start));
      continue;
    }
    if (c < 0x80) {
      out.push_back(ascii_lower(c));
      continue;
    }
    if (same_length && c == kCapitalIWithDot) return std::nullopt;
    const std::size_t before = out.size();
    append_utf8(out, lower_code_point(static_cast<char32_t>(c)));
    if (same_length && out.size() - before != i - start) return std::nullopt;
  }
  return out;
}

}  // namespace

std::string unicode_lowercase(std::string_view utf8) { return *lowercase(utf8, false); }

std::optional<std::string> lower_case_same_length(std::string_view utf8) { return lowercase(utf8, true); }

}  // namespace platform
