// DayZ.cfg's text: reading a number and rewriting the window keys. Apart from
// the file and screen work in game_window.cpp, so these rules build alone.
#include "game_window/game_window.hpp"

#include <fmt/format.h>

#include "steam/plain_text.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view kWindowKeys[] = {"WinX", "WinY", "WindowWidth", "WindowHeight"};

// An optional single sign, then one or more digits, within 32 bits.
std::optional<std::int32_t> parse_i32(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  auto magnitude = parse_u64(s);
  if (!magnitude || *magnitude > (negative ? 2147483648ull : 2147483647ull)) return std::nullopt;
  const std::int64_t v = static_cast<std::int64_t>(*magnitude);
  return static_cast<std::int32_t>(negative ? -v : v);
}

}  // namespace

std::optional<std::int32_t> read_cfg_int(std::string_view text, std::string_view key) {
  for (auto raw : split_lines(text)) {
    auto line = trim_space(raw);
    if (line.size() <= key.size() || !line.starts_with(key) || line[key.size()] != '=') continue;
    auto value = line.substr(key.size() + 1);
    while (value.ends_with(';')) value.remove_suffix(1);
    if (auto v = parse_i32(trim_space(value))) return v;
  }
  return std::nullopt;
}

std::string rewrite_window_keys(std::string_view text, const WindowRect& r) {
  const std::string_view eol = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  const std::int64_t values[] = {r.x, r.y, r.width, r.height};
  std::string out(text);
  for (int k = 0; k < 4; ++k) {
    const std::string_view key = kWindowKeys[k];
    const std::string line = fmt::format("{}={};", key, values[k]);
    bool replaced = false;
    std::size_t start = 0;
    while (start < out.size()) {
      std::size_t nl = out.find('\n', start);
      std::size_t end = nl == std::string::npos ? out.size() : nl + 1;
      // The line's own ending (its trailing run of \r and \n) stays.
      std::size_t body_end = end;
      while (body_end > start && (out[body_end - 1] == '\n' || out[body_end - 1] == '\r')) --body_end;
      const std::string_view rest = trim_space(std::string_view(out).substr(start, body_end - start));
      if (rest.starts_with(key) && rest.size() > key.size() && rest[key.size()] == '=') {
        out.replace(start, body_end - start, line);
        replaced = true;
        break;
      }
      start = end;
    }
    if (!replaced) {
      if (!out.empty() && !out.ends_with('\n')) out += eol;
      out += line;
      out += eol;
    }
  }
  return out;
}

}  // namespace tarnwick
