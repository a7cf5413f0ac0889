#pragma once
// Decoders of the reply payloads the system asks for: A2S_INFO, A2S_RULES,
// DayZ's keyword string and the mod list that DayZ packs into its rules.
// Payloads are complete replies without the 4-byte prefix (see wire.hpp),
// starting with their reply type byte. Pure functions; any input is safe.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vornick/error.hpp"

namespace vornick {

struct InfoReply {
  std::uint8_t protocol = 0;
  std::string name;
  std::string map;
  std::string folder;
  std::string game;
  std::uint16_t app_id = 0;
  std::uint8_t players = 0;
  std::uint8_t max_players = 0;
  std::uint8_t bots = 0;
  char server_type = 0;
  char environment = 0;
  bool visibility = false;  // the server wants a password
  bool vac = false;
  std::string version;
  std::optional<std::uint16_t> game_port;
  std::optional<std::uint64_t> steam_id;
  std::optional<std::string> keywords;
  std::optional<std::uint64_t> game_id;

  bool operator==(const InfoReply&) const = default;
};

std::expected<InfoReply, QueryError> parse_info(std::string_view payload);

// Names and values are raw bytes (any byte but 00): the mod list travels in them.
using RulePair = std::pair<std::string, std::string>;
using RulesList = std::vector<RulePair>;

std::expected<RulesList, QueryError> parse_rules(std::string_view payload);

struct GameTime {
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  bool operator==(const GameTime&) const = default;
};

struct Keywords {
  bool battleye = false;
  bool external = false;
  bool privHive = false;
  bool no3rd = false;
  bool isDLC = false;
  bool whitelisting = false;
  bool mod = false;
  bool allowedFilePatching = false;
  std::optional<std::uint32_t> queue;
  std::optional<float> day_accel;
  std::optional<float> night_accel;
  std::optional<std::uint32_t> dlc;
  std::optional<std::uint16_t> port;
  std::optional<std::string> shard;
  std::optional<GameTime> time;
  std::optional<std::string> time_text;
  std::vector<std::string> other;
};

// Never fails: what it cannot read lands in `other` or `time_text`.
Keywords parse_keywords(std::string_view text);

// The float grammar of the keyword values ("etm", "entm"): optional sign,
// inf/infinity/nan in any case or a decimal number with optional exponent;
// rounded to the nearest float. nullopt when the text is not such a number.
std::optional<float> parse_keyword_float(std::string_view text);

struct ModListEntry {
  std::uint32_t hash = 0;
  std::uint64_t id = 0;  // Workshop item id
  std::string name;
  bool operator==(const ModListEntry&) const = default;
};

struct ModList {
  std::uint8_t version = 0;
  bool unknown_version = false;
  std::uint8_t overflow = 0;
  std::uint16_t dlc_mask = 0;
  std::vector<std::uint32_t> dlc_hashes;
  std::vector<ModListEntry> mods;
  std::vector<std::string> signatures;
  std::optional<std::string> description;
  // Read to the end (and, after decode_mod_chunks, no chunk missing).
  bool complete = false;
};

// nullopt when no rule is a chunk of the mod list.
std::optional<ModList> decode_mod_chunks(const RulesList& rules);
std::string unescape_mod_blob(std::string_view bytes);
ModList parse_mod_list(std::string_view blob);

}  // namespace vornick
