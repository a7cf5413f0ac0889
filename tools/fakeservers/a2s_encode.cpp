#include "a2s_encode.hpp"

#include <algorithm>
#include <bit>

namespace tarnwick::fake {
namespace {

void put_u8(std::string& out, std::uint8_t v) { out.push_back(static_cast<char>(v)); }
void put_u16(std::string& out, std::uint16_t v) {
  put_u8(out, v & 0xFF);
  put_u8(out, v >> 8);
}
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) put_u8(out, (v >> (8 * i)) & 0xFF);
}
void put_u64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) put_u8(out, (v >> (8 * i)) & 0xFF);
}
void put_cstring(std::string& out, std::string_view s) {
  out.append(s);
  out.push_back('\0');
}
void put_short_string(std::string& out, std::string_view s) {
  const auto n = std::min<std::size_t>(s.size(), 255);
  put_u8(out, static_cast<std::uint8_t>(n));
  out.append(s.substr(0, n));
}

}  // namespace

std::string encode_info(const vornick::InfoReply& info) {
  std::string out;
  put_u8(out, 0x49);
  put_u8(out, info.protocol);
  put_cstring(out, info.name);
  put_cstring(out, info.map);
  put_cstring(out, info.folder);
  put_cstring(out, info.game);
  put_u16(out, info.app_id);
  put_u8(out, info.players);
  put_u8(out, info.max_players);
  put_u8(out, info.bots);
  put_u8(out, static_cast<std::uint8_t>(info.server_type));
  put_u8(out, static_cast<std::uint8_t>(info.environment));
  put_u8(out, info.visibility ? 1 : 0);
  put_u8(out, info.vac ? 1 : 0);
  put_cstring(out, info.version);
  std::uint8_t flags = 0;
  if (info.game_port) flags |= 0x80;
  if (info.steam_id) flags |= 0x10;
  if (info.keywords) flags |= 0x20;
  if (info.game_id) flags |= 0x01;
  if (flags == 0) return out;
  put_u8(out, flags);
  if (info.game_port) put_u16(out, *info.game_port);
  if (info.steam_id) put_u64(out, *info.steam_id);
  if (info.keywords) put_cstring(out, *info.keywords);
  if (info.game_id) put_u64(out, *info.game_id);
  return out;
}

std::string encode_rules(const vornick::RulesList& rules) {
  std::string out;
  put_u8(out, 0x45);
  put_u16(out, static_cast<std::uint16_t>(rules.size()));
  for (const auto& [name, value] : rules) {
    put_cstring(out, name);
    put_cstring(out, value);
  }
  return out;
}

std::string encode_players(std::uint8_t count) {
  std::string out;
  put_u8(out, 0x44);
  put_u8(out, count);
  for (std::uint8_t i = 0; i < count; ++i) {
    put_u8(out, i);
    put_cstring(out, "Survivor " + std::to_string(i + 1));
    put_u32(out, 0);
    put_u32(out, 0);  // duration as a float; zero is all zero bits
  }
  return out;
}

std::string encode_challenge(std::int32_t challenge) {
  std::string out;
  put_u8(out, 0x41);
  put_u32(out, static_cast<std::uint32_t>(challenge));
  return out;
}

std::string encode_mod_blob(const ModBlob& blob) {
  std::string out;
  put_u8(out, blob.version);
  put_u8(out, blob.overflow);
  put_u16(out, blob.dlc_mask);
  for (int i = 0; i < std::popcount(blob.dlc_mask); ++i) {
    put_u32(out, i < static_cast<int>(blob.dlc_hashes.size()) ? blob.dlc_hashes[i] : 0);
  }
  put_u8(out, static_cast<std::uint8_t>(blob.mods.size()));
  for (const auto& mod : blob.mods) {
    put_u32(out, mod.hash);
    const int minimal = mod.id == 0 ? 0 : (64 - std::countl_zero(mod.id) + 7) / 8;
    const std::uint8_t length_byte = mod.id_length_byte.value_or(static_cast<std::uint8_t>(minimal));
    put_u8(out, length_byte);
    for (int k = 0; k < (length_byte & 0x0F); ++k) put_u8(out, k < 8 ? (mod.id >> (8 * k)) & 0xFF : 0);
    put_short_string(out, mod.name);
  }
  put_u8(out, static_cast<std::uint8_t>(blob.signatures.size()));
  for (const auto& s : blob.signatures) put_short_string(out, s);
  if (blob.description) put_short_string(out, *blob.description);
  return out;
}

std::string escape_mod_blob(std::string_view raw) {
  std::string out;
  for (char c : raw) {
    switch (static_cast<std::uint8_t>(c)) {
      case 0x01: out += "\x01\x01"; break;
      case 0x00: out += std::string("\x01\x02", 2); break;
      case 0xFF: out += "\x01\x03"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

vornick::RulesList mod_chunk_rules(std::string_view escaped, std::size_t chunk_size) {
  chunk_size = std::max<std::size_t>(chunk_size, 1);
  const std::size_t count = std::clamp<std::size_t>((escaped.size() + chunk_size - 1) / chunk_size, 1, 255);
  chunk_size = std::max(chunk_size, (escaped.size() + count - 1) / count);
  vornick::RulesList rules;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name{static_cast<char>(i + 1), static_cast<char>(count)};
    const auto at = std::min(escaped.size(), i * chunk_size);
    rules.emplace_back(std::move(name), std::string(escaped.substr(at, chunk_size)));
  }
  return rules;
}

std::vector<std::string> reply_datagrams(std::string_view payload, std::optional<std::size_t> max_datagram,
                                         std::int32_t split_id, SplitOrder order, bool compressed) {
  std::string single = "\xFF\xFF\xFF\xFF";
  single.append(payload);
  if (!max_datagram || single.size() <= *max_datagram) return {single};
  constexpr std::size_t kHeader = 12;
  const std::size_t share = std::max<std::size_t>(*max_datagram, kHeader + 1) - kHeader;
  const std::size_t parts = (single.size() + share - 1) / share;
  const std::size_t stated_total = order == SplitOrder::TooMany ? std::max<std::size_t>(parts, 33) : parts;
  const std::int32_t id = compressed ? static_cast<std::int32_t>(static_cast<std::uint32_t>(split_id) | 0x80000000u)
                                     : (split_id & 0x7FFFFFFF);
  std::vector<std::string> out;
  for (std::size_t n = 0; n < parts; ++n) {
    std::string d = "\xFE\xFF\xFF\xFF";
    put_u32(d, static_cast<std::uint32_t>(id));
    std::size_t total = stated_total;
    if (order == SplitOrder::CountChanged && n + 1 == parts) total += 1;
    put_u8(d, static_cast<std::uint8_t>(std::min<std::size_t>(total, 255)));
    put_u8(d, static_cast<std::uint8_t>(n));
    put_u16(d, static_cast<std::uint16_t>(std::min<std::size_t>(share + kHeader, 0xFFFF)));
    d.append(std::string_view(single).substr(n * share, share));
    out.push_back(std::move(d));
  }
  switch (order) {
    case SplitOrder::Reversed: std::reverse(out.begin(), out.end()); break;
    case SplitOrder::Duplicated: {
      std::vector<std::string> twice;
      for (auto& d : out) twice.push_back(d), twice.push_back(d);
      out = std::move(twice);
      break;
    }
    case SplitOrder::Missing: out.pop_back(); break;
    default: break;
  }
  return out;
}

}  // namespace tarnwick::fake
