// The text rules of links and addresses, apart from the routing in
// deep_links.cpp so that they build and are fuzzed without the application.
#include "shell/deep_links.hpp"

#include <charconv>
#include <cstdint>

#include <fmt/format.h>

namespace tarnwick {
namespace {

constexpr std::string_view kJoinPrefix = "tarnwick://join/";

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<unsigned> octet(std::string_view s) {
  if (s.size() > 3 || !all_digits(s)) return std::nullopt;
  if (s.size() > 1 && s[0] == '0') return std::nullopt;
  unsigned v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  if (v > 255) return std::nullopt;
  return v;
}

std::optional<std::uint16_t> port(std::string_view s) {
  if (!all_digits(s)) return std::nullopt;
  while (s.size() > 1 && s[0] == '0') s.remove_prefix(1);  // leading zeros are allowed
  if (s.size() > 5) return std::nullopt;
  unsigned v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  if (v > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(v);
}

}  // namespace

std::optional<std::string> parse_server_address(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  auto p = port(text.substr(colon + 1));
  if (!p || *p == 0) return std::nullopt;
  unsigned parts[4];
  for (int i = 0; i < 4; ++i) {
    auto dot = host.find('.');
    if ((i < 3) == (dot == std::string_view::npos)) return std::nullopt;
    auto o = octet(host.substr(0, dot));
    if (!o) return std::nullopt;
    parts[i] = *o;
    host = i < 3 ? host.substr(dot + 1) : std::string_view{};
  }
  return fmt::format("{}.{}.{}.{}:{}", parts[0], parts[1], parts[2], parts[3], *p);
}

std::optional<std::string> parse_join_link(std::string_view link) {
  if (!link.starts_with(kJoinPrefix)) return std::nullopt;
  std::string_view rest = link.substr(kJoinPrefix.size());
  while (rest.ends_with('/')) rest.remove_suffix(1);
  return parse_server_address(rest);
}

std::vector<std::string> start_links(const std::vector<std::string>& argv) {
  if (argv.size() != 2) return {};
  std::string_view arg = argv[1];
  // The URL reader's leniency: outer spaces and control characters go, and
  // tabs and line breaks inside are dropped.
  while (!arg.empty() && static_cast<unsigned char>(arg.front()) <= 0x20) arg.remove_prefix(1);
  while (!arg.empty() && static_cast<unsigned char>(arg.back()) <= 0x20) arg.remove_suffix(1);
  std::string url;
  for (char c : arg)
    if (c != '\t' && c != '\n' && c != '\r') url += c;
  auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  for (std::size_t i = 0; i < colon; ++i) {
    char c = url[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return {};
    url[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  if (std::string_view(url).substr(0, colon) != kLinkScheme) return {};
  return {url};
}

}  // namespace tarnwick
