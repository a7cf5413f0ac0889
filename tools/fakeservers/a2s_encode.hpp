#pragma once
// Builds what a game server sends: A2S reply payloads, DayZ's mod-list blob
// with its escaping and chunk rules, and the datagrams of a split reply.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vornick/reader.hpp"

namespace tarnwick::fake {

std::string encode_info(const vornick::InfoReply& info);
std::string encode_rules(const vornick::RulesList& rules);
std::string encode_players(std::uint8_t count);
std::string encode_challenge(std::int32_t challenge);

// One mod of a blob; `id_bytes` overrides the minimal length of the id.
struct BlobMod {
  std::uint32_t hash = 0;
  std::uint64_t id = 0;
  std::string name;
  std::optional<std::uint8_t> id_length_byte;
};

struct ModBlob {
  std::uint8_t version = 2;
  std::uint8_t overflow = 0;
  std::uint16_t dlc_mask = 0;
  std::vector<std::uint32_t> dlc_hashes;
  std::vector<BlobMod> mods;
  std::vector<std::string> signatures;
  std::optional<std::string> description;
};

std::string encode_mod_blob(const ModBlob& blob);
std::string escape_mod_blob(std::string_view raw);
// The escaped blob cut into rules named (index, count), `chunk_size` bytes each.
vornick::RulesList mod_chunk_rules(std::string_view escaped, std::size_t chunk_size);

enum class SplitOrder { InOrder, Reversed, Duplicated, Missing, TooMany, CountChanged };

// The datagrams that carry `payload`: one FF FF FF FF datagram when
// `max_datagram` is nullopt or the reply fits, otherwise FE FF FF FF parts
// of at most `max_datagram` bytes, sent in `order`.
std::vector<std::string> reply_datagrams(std::string_view payload, std::optional<std::size_t> max_datagram,
                                         std::int32_t split_id, SplitOrder order, bool compressed = false);

}  // namespace tarnwick::fake
