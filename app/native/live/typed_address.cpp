#include "live/typed_address.hpp"

#include <algorithm>

#include "vornick/wire.hpp"

namespace tarnwick::live {
namespace {

constexpr std::uint16_t kDefaultQueryPort = 27016;
constexpr std::uint16_t kDefaultSecondPort = 2303;
constexpr std::uint32_t kQueryPortOffset = 24714;

bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// Digits with one optional leading '+', leading zeros allowed, 1 to 65535.
std::optional<std::uint16_t> read_typed_port(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint32_t n = 0;
  for (char c : text) {
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
    if (n > 65535) return std::nullopt;
  }
  if (n == 0) return std::nullopt;
  return static_cast<std::uint16_t>(n);
}

}  // namespace

std::expected<TypedAddress, std::string> parse_typed_address(std::string_view text) {
  const auto refused = std::unexpected(std::string(kTypeAddressText));
  text = vornick::trim_white_space(text);
  TypedAddress typed;
  std::string_view host = text;
  if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    typed.port = read_typed_port(text.substr(colon + 1));
    if (!typed.port) return refused;
  }
  if (host.empty() || !std::all_of(host.begin(), host.end(), is_host_char)) return refused;
  typed.host = std::string(host);
  return typed;
}

std::vector<std::uint16_t> query_port_candidates(std::optional<std::uint16_t> port) {
  if (!port) return {kDefaultQueryPort, kDefaultSecondPort};
  std::vector<std::uint16_t> out;
  auto add = [&out](std::uint32_t p) {
    if (p > 65535) return;
    const auto v = static_cast<std::uint16_t>(p);
    if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
  };
  const std::uint32_t p = *port;
  for (std::uint32_t candidate : {p, p + 1, p + 2, p + kQueryPortOffset, std::uint32_t{kDefaultQueryPort}}) add(candidate);
  return out;
}

}  // namespace tarnwick::live
