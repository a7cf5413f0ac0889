#include "game_logs/rpt_head.hpp"

#include "platform/text.hpp"
#include "steam/plain_text.hpp"

namespace tarnwick::game_logs {
namespace {

constexpr std::string_view kModOption = "-mod=";
constexpr std::string_view kConnectOption = "-connect=";
constexpr std::string_view kPortOption = "-port=";
constexpr std::string_view kCommandLineMark = "==";

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char c) { return is_ascii_letter(c) || is_ascii_digit(c); }

// The value of "-mod=" that starts at `start`: up to the closing quote of a
// quoted argument, or up to the space before the next option. Mod paths may
// hold spaces, so only a space followed by something shaped like an option
// ("-name=", "-name " or a bare "-name" at the end) ends the value.
std::string_view mod_value(std::string_view line, std::size_t start) {
  std::size_t first_end = line.find('"', start);
  if (first_end == std::string_view::npos) first_end = line.size();
  for (std::size_t i = start; i + 2 < first_end; ++i) {
    if (line[i] != ' ' || line[i + 1] != '-' || !is_ascii_letter(line[i + 2])) continue;
    const std::size_t after = i + 2 + take_alnum(line.substr(i + 2, first_end - (i + 2))).size();
    if (after == first_end || line[after] == '=' || line[after] == ' ') return line.substr(start, i - start);
  }
  return line.substr(start, first_end - start);
}

// Where `option` first begins an argument of the command line, as the game
// splits it (blanks outside double quotes separate, \" is no quote): at the
// argument's start, or right after the quote that opens it. Names, passwords
// and extra options may hold text shaped like an option; inside their own
// argument it is none.
std::size_t find_option(std::string_view line, std::string_view option) {
  bool quoted = false;
  bool at_start = true;
  std::size_t backslashes = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      at_start = true;
      backslashes = 0;
      continue;
    }
    if (at_start && line.substr(i).starts_with(option)) return i;
    if (at_start && c == '"' && line.substr(i + 1).starts_with(option)) return i + 1;
    at_start = false;
    if (c == '"' && backslashes % 2 == 0) quoted = !quoted;
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  return std::string_view::npos;
}

std::string_view trim_quotes(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

std::vector<std::string> split_mods(std::string_view value) {
  std::vector<std::string> mods;
  while (true) {
    const std::size_t semi = value.find(';');
    std::string_view piece = trim_quotes(trim_space(value.substr(0, semi)));
    if (!piece.empty()) mods.emplace_back(piece);
    if (semi == std::string_view::npos) break;
    value.remove_prefix(semi + 1);
  }
  return mods;
}

}  // namespace

bool RptLines::next(std::string_view& line) {
  if (done_ || rest_.empty()) return false;
  const std::size_t nl = rest_.find('\n');
  if (nl == std::string_view::npos) {
    line = rest_;
    done_ = true;
    return true;
  }
  line = rest_.substr(0, nl);
  if (line.ends_with('\r')) line.remove_suffix(1);
  rest_.remove_prefix(nl + 1);
  return true;
}

std::string take_alnum(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && is_ascii_alnum(text[n])) ++n;
  return std::string(text.substr(0, n));
}

std::string take_digits(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && is_ascii_digit(text[n])) ++n;
  return std::string(text.substr(0, n));
}

std::string take_until_space_or_quote(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size()) {
    std::size_t next = end;
    const long c = platform::next_code_point(text, next);
    if (c == '"' || is_unicode_space(c)) break;
    end = next;
  }
  return std::string(text.substr(0, end));
}

RptHead parse_dayz_command_line(std::string_view text) {
  RptHead head;
  std::optional<std::string> connect;
  std::optional<std::string> port;
  RptLines lines(text);
  std::string_view line;
  for (std::size_t n = 0; n < kHeadLines && lines.next(line); ++n) {
    if (!line.starts_with(kCommandLineMark)) continue;
    if (auto at = find_option(line, kModOption); at != std::string_view::npos)
      head.mods = split_mods(mod_value(line, at + kModOption.size()));
    if (auto at = find_option(line, kConnectOption); at != std::string_view::npos) {
      auto value = take_until_space_or_quote(line.substr(at + kConnectOption.size()));
      if (!value.empty()) connect = std::move(value);
    }
    if (auto at = find_option(line, kPortOption); at != std::string_view::npos) {
      auto value = take_digits(line.substr(at + kPortOption.size()));
      if (!value.empty()) port = std::move(value);
    }
  }
  if (connect) {
    if (connect->find(':') == std::string::npos && port) *connect += ":" + *port;
    head.connect = std::move(connect);
  }
  return head;
}

}  // namespace tarnwick::game_logs
