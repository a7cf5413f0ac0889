#include "report/scrub.hpp"

#include <optional>

#include "game_logs/rpt_head.hpp"
#include "platform/unicode_case.hpp"
#include "platform/text.hpp"
#include "steam/plain_text.hpp"

namespace tarnwick::report {
namespace {

constexpr std::string_view kSteamIdStart = "7656119";
constexpr std::size_t kSteamIdDigits = 17;

// How far an unquoted value reaches.
enum class Reach {
  kWord,      // to white space or a double quote: a name's first word only
  kArguments, // to the next argument that starts with " -", or the end of the line
};

// The options whose values are taken out, and what stands in their place.
struct OptionMask {
  std::string_view option;
  std::string_view replacement;
  Reach reach;
};
// A password may hold blanks and the game's log repeats it unquoted, so
// everything up to the next option goes: leaving the rest of a password
// behind would give most of it away.
constexpr OptionMask kOptionMasks[] = {
    {"-name=", kPlayerPlaceholder, Reach::kWord},
    {"-password=", kMaskedPassword, Reach::kArguments},
};

std::size_t char_count(std::string_view utf8) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < utf8.size(); ++n) (void)platform::next_code_point(utf8, i);
  return n;
}

// Stage 1 for one pair.
std::string replace_value(std::string text, std::string_view raw_value, std::string_view placeholder) {
  const std::string_view value = trim_space(raw_value);
  if (char_count(value) < kShortestScrubbed) return text;
  // Ignoring case is only safe while positions in the lower-cased copy are
  // positions in the text itself.
  std::optional<std::string> lower_text = platform::lower_case_same_length(text);
  std::optional<std::string> lower_value =
      lower_text ? platform::lower_case_same_length(value) : std::nullopt;
  const std::string_view haystack = lower_value ? std::string_view(*lower_text) : std::string_view(text);
  const std::string_view needle = lower_value ? std::string_view(*lower_value) : value;

  std::size_t at = haystack.find(needle);
  if (at == std::string_view::npos) return text;
  std::string out;
  out.reserve(text.size());
  std::size_t kept = 0;
  while (at != std::string_view::npos) {
    out.append(text, kept, at - kept);
    out.append(placeholder);
    kept = at + needle.size();
    at = haystack.find(needle, kept);
  }
  out.append(text, kept);
  return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Where the next argument starting with "-" begins, or the line ends, from `from` on.
std::size_t next_option_or_line_end(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') return i;
    if (is_blank(text[i]) && i + 1 < text.size() && text[i + 1] == '-') return i;
  }
  return text.size();
}

// The end of an option's value that starts at `from`. A value in a quoted
// argument runs to its closing quote (or the end of the line, when the quote
// is never closed), so a name with a space in it goes whole.
std::size_t value_end(std::string_view text, std::size_t from, bool quoted, Reach reach) {
  if (quoted) {
    const std::size_t end = text.find_first_of("\"\r\n", from);
    return end == std::string_view::npos ? text.size() : end;
  }
  if (reach == Reach::kArguments) return next_option_or_line_end(text, from);
  return from + game_logs::take_until_space_or_quote(text.substr(from)).size();
}

// Stage 2.
std::string mask_option_values(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (;;) {
    std::size_t best = std::string_view::npos;
    const OptionMask* mask = nullptr;
    for (const auto& m : kOptionMasks) {
      const std::size_t at = text.find(m.option, pos);
      if (at < best) best = at, mask = &m;
    }
    if (!mask) break;
    const std::size_t value_start = best + mask->option.size();
    const bool quoted = best > 0 && text[best - 1] == '"';
    const std::size_t end = value_end(text, value_start, quoted, mask->reach);
    out.append(text.substr(pos, value_start - pos));
    out.append(mask->replacement);
    pos = end;
  }
  out.append(text.substr(pos));
  return out;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Stage 3.
std::string replace_steam_ids(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_ascii_digit(text[i])) {
      out.push_back(text[i++]);
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && is_ascii_digit(text[end])) ++end;
    const std::string_view run = text.substr(i, end - i);
    if (run.size() == kSteamIdDigits && run.starts_with(kSteamIdStart)) out.append(kSteamIdPlaceholder);
    else out.append(run);
    i = end;
  }
  return out;
}

}  // namespace

std::string scrub_personal_data(std::string_view text, std::span<const ScrubPair> pairs) {
  std::string out = platform::to_utf8_lossy(text);
  for (const auto& pair : pairs) out = replace_value(std::move(out), platform::to_utf8_lossy(pair.value), platform::to_utf8_lossy(pair.placeholder));
  return replace_steam_ids(mask_option_values(out));
}

}  // namespace tarnwick::report
