#pragma once
// What the player typed in Direct connect, read as a host and an optional
// port, and the query ports worth asking for it.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::live {

inline constexpr std::string_view kTypeAddressText = "Type the address like 123.45.67.89:2302.";

struct TypedAddress {
  std::string host;  // as typed, trimmed
  std::optional<std::uint16_t> port;
  bool operator==(const TypedAddress&) const = default;
};

// Trimmed; host of ASCII letters, digits, dots and hyphens; an optional port
// after the last colon (digits with an optional plus sign, 1 to 65535).
std::expected<TypedAddress, std::string> parse_typed_address(std::string_view text);

// The ports to ask, in order: with a typed port p: p, p+1, p+2, p+24714 and
// 27016 (those above 65535 left out, repeats removed); without: 27016, 2303.
std::vector<std::uint16_t> query_port_candidates(std::optional<std::uint16_t> port);

}  // namespace tarnwick::live
