#include "scenario.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace tarnwick::fake {
namespace {

using nlohmann::json;

constexpr std::size_t kDefaultChunkSize = 128;

template <typename T>
void read(const json& object, const char* key, T& target) {
  if (auto it = object.find(key); it != object.end() && !it->is_null()) target = it->get<T>();
}

template <typename T>
void read_optional(const json& object, const char* key, std::optional<T>& target) {
  if (auto it = object.find(key); it != object.end()) {
    if (it->is_null()) target.reset();
    else target = it->get<T>();
  }
}

// The scenario's name for each value of `E`; an unknown name is an error.
template <typename E, std::size_t N>
E named(const std::string& text, const std::pair<std::string_view, E> (&names)[N], std::string_view what) {
  for (const auto& [name, value] : names) {
    if (text == name) return value;
  }
  throw std::invalid_argument(fmt::format("unknown {} \"{}\"", what, text));
}

constexpr std::pair<std::string_view, ReplyForm> kReplyForms[] = {
    {"normal", ReplyForm::Normal}, {"wrong_type", ReplyForm::WrongType},
    {"garbage", ReplyForm::Garbage}, {"other_port", ReplyForm::OtherPort}};
constexpr std::pair<std::string_view, SplitOrder> kSplitOrders[] = {
    {"in_order", SplitOrder::InOrder},   {"reversed", SplitOrder::Reversed}, {"duplicated", SplitOrder::Duplicated},
    {"missing", SplitOrder::Missing},    {"too_many", SplitOrder::TooMany},  {"count_changed", SplitOrder::CountChanged}};
constexpr std::pair<std::string_view, ChallengeMode> kChallengeModes[] = {
    {"none", ChallengeMode::None}, {"required", ChallengeMode::Required}, {"always", ChallengeMode::Always}};

ReplyForm reply_form(const std::string& text) { return named(text, kReplyForms, "reply form"); }
SplitOrder split_order(const std::string& text) { return named(text, kSplitOrders, "split order"); }
ChallengeMode challenge_mode(const std::string& text) { return named(text, kChallengeModes, "challenge mode"); }

void read_info(const json& j, vornick::InfoReply& info) {
  read(j, "protocol", info.protocol);
  read(j, "name", info.name);
  read(j, "map", info.map);
  read(j, "folder", info.folder);
  read(j, "game", info.game);
  read(j, "app_id", info.app_id);
  read(j, "players", info.players);
  read(j, "max_players", info.max_players);
  read(j, "bots", info.bots);
  std::string ch;
  if (read(j, "server_type", ch), !ch.empty()) info.server_type = ch[0];
  ch.clear();
  if (read(j, "environment", ch), !ch.empty()) info.environment = ch[0];
  read(j, "visibility", info.visibility);
  read(j, "vac", info.vac);
  read(j, "version", info.version);
  read_optional(j, "game_port", info.game_port);
  read_optional(j, "steam_id", info.steam_id);
  read_optional(j, "keywords", info.keywords);
  read_optional(j, "game_id", info.game_id);
}

ModBlob read_blob(const json& j) {
  ModBlob blob;
  read(j, "version", blob.version);
  read(j, "overflow", blob.overflow);
  read(j, "dlc_mask", blob.dlc_mask);
  read(j, "dlc_hashes", blob.dlc_hashes);
  read(j, "signatures", blob.signatures);
  read_optional(j, "description", blob.description);
  if (auto it = j.find("mods"); it != j.end()) {
    for (const auto& m : *it) {
      BlobMod mod;
      read(m, "hash", mod.hash);
      read(m, "id", mod.id);
      read(m, "name", mod.name);
      read_optional(m, "id_length", mod.id_length_byte);
      blob.mods.push_back(std::move(mod));
    }
  }
  return blob;
}

ServerSpec read_server(const json& j, std::size_t position) {
  ServerSpec s;
  s.name = fmt::format("server-{}", position);
  read(j, "name", s.name);
  read(j, "address", s.address);
  read(j, "port", s.port);
  std::string text;
  if (read(j, "challenge", text), !text.empty()) s.challenge = challenge_mode(text);
  read(j, "challenge_value", s.challenge_value);
  read(j, "silent", s.silent);
  read(j, "delay_ms", s.delay_ms);
  read(j, "drop_first", s.drop_first);
  text.clear();
  if (read(j, "reply", text), !text.empty()) s.reply = reply_form(text);
  if (auto it = j.find("strays"); it != j.end()) {
    for (const auto& stray : *it) s.strays.push_back(reply_form(stray.get<std::string>()));
  }
  if (auto it = j.find("split"); it != j.end() && it->is_object()) {
    s.split_size = it->value("size", std::size_t{1400});
    s.split_order = split_order(it->value("order", std::string("in_order")));
    s.compressed = it->value("compressed", false);
  }
  read(j, "players", s.players);
  if (auto it = j.find("drift"); it != j.end() && it->is_object()) {
    DriftSpec drift;
    read(*it, "players", drift.players);
    read(*it, "every_ms", drift.every_ms);
    s.drift = drift;
  }
  if (auto it = j.find("clock"); it != j.end()) {
    if (it->is_number()) s.clock = ClockSpec{it->get<double>()};
    else if (it->is_boolean() && it->get<bool>()) s.clock = ClockSpec{};
    else if (!it->is_null() && !it->is_boolean()) throw std::invalid_argument("clock is neither true, false nor a time");
  }
  s.info = default_info(s.name);
  s.info.players = s.players;
  if (auto it = j.find("info"); it != j.end()) read_info(*it, s.info);
  if (auto it = j.find("rules"); it != j.end()) {
    if (auto pairs = it->find("pairs"); pairs != it->end()) {
      for (const auto& p : *pairs) s.rules.emplace_back(p.at(0).get<std::string>(), p.at(1).get<std::string>());
    }
    if (auto mods = it->find("mods"); mods != it->end()) {
      const auto escaped = escape_mod_blob(encode_mod_blob(read_blob(*mods)));
      for (auto& rule : mod_chunk_rules(escaped, it->value("chunk_size", kDefaultChunkSize))) {
        s.rules.push_back(std::move(rule));
      }
    }
  }
  return s;
}

}  // namespace

vornick::InfoReply default_info(const std::string& name) {
  vornick::InfoReply info;
  info.protocol = 17;
  info.name = name;
  info.map = "chernarusplus";
  info.folder = "dayz";
  info.game = "DayZ";
  info.max_players = 60;
  info.server_type = 'd';
  info.environment = 'w';
  info.version = "1.26.159040";
  info.game_port = 2302;
  info.steam_id = 90000000000000001ULL;
  info.keywords = "battleye,no3rd,external,privHive,shard000,lqs0,etm4.000000,entm8.000000,isDLC,mod,12:30";
  info.game_id = 221100;
  return info;
}

std::expected<Scenario, std::string> parse_scenario(std::string_view text) {
  try {
    const json doc = json::parse(text);
    Scenario scenario;
    for (const auto& j : doc.at("servers")) {
      const std::size_t count = j.value("count", std::size_t{1});
      const ServerSpec base = read_server(j, scenario.servers.size());
      for (std::size_t i = 0; i < count; ++i) {
        ServerSpec s = base;
        if (count > 1) {
          s.name = fmt::format("{}-{}", base.name, i);
          if (base.port != 0) s.port = static_cast<std::uint16_t>(base.port + i);
          if (!j.contains("info") || !j["info"].contains("name")) s.info.name = s.name;
        }
        scenario.servers.push_back(std::move(s));
      }
    }
    return scenario;
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("bad scenario: {}", e.what()));
  }
}

}  // namespace tarnwick::fake
