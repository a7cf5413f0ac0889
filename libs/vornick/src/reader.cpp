/*
 * Decodes the payloads of two A2S replies, server info and rules, once the packet prefix is gone
 * and the type byte comes first. Both parsers check that byte before reading on, but they treat
 * short data differently. parse_info moves a ReplyCursor through fields in a fixed order and fails
 * at the first one that is cut off. parse_rules searches for terminators itself and keeps the
 * pairs that arrived whole.
 */
#include "vornick/reader.hpp"

#include <fmt/format.h>

#include "vornick/wire.hpp"

namespace vornick {
namespace {

// These have to agree with reply_type_byte, which the exchange uses to pick the reply that ends up
// here.
constexpr std::uint8_t kInfoType = 0x49;
constexpr std::uint8_t kRulesType = 0x45;

// Extra-data flags, read in this order whatever their numeric order.
constexpr std::uint8_t kFlagGamePort = 0x80;
constexpr std::uint8_t kFlagSteamId = 0x10;
constexpr std::uint8_t kFlagSpectator = 0x40;
constexpr std::uint8_t kFlagKeywords = 0x20;
constexpr std::uint8_t kFlagGameId = 0x01;

// Evaluates `expr` once, then either returns its error from the enclosing function or moves the
// value into `target`. The do/while wrapper makes it one statement, so it can follow an unbraced
// `if` as the flag checks below do.
#define VORNICK_TRY(target, expr)                          \
  do {                                                     \
    auto vornick_value_ = (expr);                          \
    if (!vornick_value_) return std::unexpected(vornick_value_.error()); \
    target = std::move(*vornick_value_);                   \
  } while (false)

}  // namespace

std::expected<InfoReply, QueryError> parse_info(std::string_view payload) {
  if (payload.empty()) return std::unexpected(QueryError::truncated());
  const auto type = static_cast<std::uint8_t>(payload[0]);
  if (type != kInfoType) {
    return std::unexpected(QueryError::malformed(fmt::format("expected A2S_INFO reply, got 0x{:02X}", type)));
  }
  ReplyCursor cur(payload, 1);
  InfoReply info;
  std::uint8_t byte = 0;
  VORNICK_TRY(info.protocol, cur.read_u8());
  VORNICK_TRY(info.name, cur.read_cstring());
  VORNICK_TRY(info.map, cur.read_cstring());
  VORNICK_TRY(info.folder, cur.read_cstring());
  VORNICK_TRY(info.game, cur.read_cstring());
  VORNICK_TRY(info.app_id, cur.read_u16());
  VORNICK_TRY(info.players, cur.read_u8());
  VORNICK_TRY(info.max_players, cur.read_u8());
  VORNICK_TRY(info.bots, cur.read_u8());
  VORNICK_TRY(byte, cur.read_u8());
  info.server_type = static_cast<char>(byte);
  VORNICK_TRY(byte, cur.read_u8());
  info.environment = static_cast<char>(byte);
  VORNICK_TRY(byte, cur.read_u8());
  info.visibility = byte != 0;
  VORNICK_TRY(byte, cur.read_u8());
  info.vac = byte != 0;
  VORNICK_TRY(info.version, cur.read_cstring());
  // A reply may end right after the version; the optional fields then keep their defaults.
  if (cur.remaining() == 0) return info;

  std::uint8_t flags = 0;
  VORNICK_TRY(flags, cur.read_u8());
  if (flags & kFlagGamePort) VORNICK_TRY(info.game_port, cur.read_u16());
  if (flags & kFlagSteamId) VORNICK_TRY(info.steam_id, cur.read_u64());
  if (flags & kFlagSpectator) {
    // The spectator port and name mean nothing to DayZ; read past them.
    if (auto port = cur.read_u16(); !port) return std::unexpected(port.error());
    if (auto name = cur.read_cstring(); !name) return std::unexpected(name.error());
  }
  if (flags & kFlagKeywords) VORNICK_TRY(info.keywords, cur.read_cstring());
  if (flags & kFlagGameId) VORNICK_TRY(info.game_id, cur.read_u64());
  return info;
}

std::expected<RulesList, QueryError> parse_rules(std::string_view payload) {
  if (payload.empty()) return std::unexpected(QueryError::truncated());
  const auto type = static_cast<std::uint8_t>(payload[0]);
  if (type != kRulesType) {
    return std::unexpected(QueryError::malformed(fmt::format("expected A2S_RULES reply, got 0x{:02X}", type)));
  }
  if (payload.size() < 3) return std::unexpected(QueryError::truncated());
  // The count is little-endian: bytes 0x02 0x01 give 2 + 256 = 258 pairs.
  const std::size_t count =
      static_cast<std::uint8_t>(payload[1]) | (static_cast<std::size_t>(static_cast<std::uint8_t>(payload[2])) << 8);
  RulesList rules;
  std::size_t at = 3;
  while (rules.size() < count) {
    // A pair cut off by the end of the payload ends the list quietly: servers
    // overstate the count when their reply does not fit.
    const auto name_end = payload.find('\0', at);
    // An empty value still needs its own terminator: "a\0\0" yields the pair ("a", ""), while
    // "a\0" ends the list.
    if (name_end == std::string_view::npos || name_end + 1 >= payload.size()) break;
    const auto value_end = payload.find('\0', name_end + 1);
    if (value_end == std::string_view::npos) break;
    // Names and values are kept as raw bytes, not passed through decode_text, so they need not be
    // valid UTF-8.
    rules.emplace_back(std::string(payload.substr(at, name_end - at)),
                       std::string(payload.substr(name_end + 1, value_end - name_end - 1)));
    at = value_end + 1;
  }
  return rules;
}

}  // namespace vornick
