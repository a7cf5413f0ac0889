/*
 * Turns the cache text into a map from log name to what was read of that log, and back again.
 * Reading is all or nothing: a helper that meets a missing or wrongly typed member returns
 * nothing, and that ends the whole parse. Members it doesn't know are ignored.
 */
#include "play_history/history_cache.hpp"

#include <nlohmann/json.hpp>

namespace tarnwick::play_history {
namespace {

// A negative number or one with a fraction, such as -1 or 5.0, is refused rather than converted.
std::optional<std::uint64_t> unsigned_member(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

std::optional<game_logs::RptHead> read_head(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  const auto mods = j.find("mods");
  if (mods == j.end() || !mods->is_array()) return std::nullopt;
  game_logs::RptHead head;
  for (const auto& m : *mods) {
    if (!m.is_string()) return std::nullopt;
    head.mods.push_back(m.get<std::string>());
  }
  const auto connect = j.find("connect");
  // A missing "connect" and a null one both leave the field unset.
  if (connect != j.end() && !connect->is_null()) {
    if (!connect->is_string()) return std::nullopt;
    head.connect = connect->get<std::string>();
  }
  return head;
}

}  // namespace

std::optional<RptCache> parse_rpt_cache(std::string_view text) {
  // The last argument turns exceptions off; malformed text then gives a discarded value, tested
  // next.
  const auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  RptCache out;
  for (const auto& [name, entry] : doc.items()) {
    if (!entry.is_object()) return std::nullopt;
    const auto mtime = unsigned_member(entry, "mtime");
    const auto len = unsigned_member(entry, "len");
    const auto head_it = entry.find("head");
    // Tests presence, not value, so a time or length of 0 is valid.
    if (!mtime || !len || head_it == entry.end()) return std::nullopt;
    auto head = read_head(*head_it);
    if (!head) return std::nullopt;
    out.insert_or_assign(name, CachedRpt{*mtime, *len, std::move(*head)});
  }
  return out;
}

std::string rpt_cache_text(const RptCache& cache) {
  // Starts as an object so that an empty cache is written as {} and not as null, which the parser
  // would refuse.
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  for (const auto& [name, entry] : cache) {
    nlohmann::ordered_json head;
    head["mods"] = entry.head.mods;
    head["connect"] = entry.head.connect ? nlohmann::ordered_json(*entry.head.connect) : nlohmann::ordered_json(nullptr);
    doc[name] = {{"mtime", entry.mtime}, {"len", entry.len}, {"head", std::move(head)}};
  }
  // Names and mods come from the file system and logs and may hold invalid
  // UTF-8 only if a caller slipped; replace rather than throw.
  return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tarnwick::play_history
