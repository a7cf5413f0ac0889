/*
 * Answers a request for one server's details, from the cache or through one Rules exchange, and
 * turns such details into JSON. A request passes the pause check, key resolution and the cache
 * lookup before it waits at the pacing gate; the payload that comes back is parsed into rules,
 * then into description and mods, and stored under the server's address. The lock on the maps is
 * taken once for the lookup and once for the store, and is let go before any wait.
 */
#include "live/server_details.hpp"

#include "live/live_state.hpp"
#include "vornick/wire.hpp"

namespace tarnwick::live {

nlohmann::ordered_json to_json(const ServerDetails& details) {
  nlohmann::ordered_json j;
  j["key"] = details.key;
  j["description"] = details.description ? nlohmann::ordered_json(*details.description) : nullptr;
  j["mods"] = nlohmann::ordered_json::array();
  for (const auto& mod : details.mods) {
    nlohmann::ordered_json m;
    m["id"] = mod.id;
    m["name"] = mod.name;
    j["mods"].push_back(std::move(m));
  }
  j["complete"] = details.complete;
  return j;
}

ServerDetails details_from_rules(std::string key, const vornick::RulesList& rules) {
  ServerDetails details;
  details.key = std::move(key);
  auto list = vornick::decode_mod_chunks(rules);
  if (!list) return details;
  if (list->description && !vornick::trim_white_space(*list->description).empty())
    details.description = std::move(list->description);
  details.mods.reserve(list->mods.size());
  for (auto& mod : list->mods) details.mods.push_back({mod.id, std::move(mod.name)});
  details.complete = list->complete && list->overflow == 0;
  return details;
}

asio::awaitable<std::expected<ServerDetails, std::string>> server_details(LiveState& state, std::string key,
                                                                          bool fresh) {
  // Checked before the cache: while paused not even a stored answer is given.
  if (state.is_paused()) co_return std::unexpected(std::string(kPausedText));
  auto job = state.resolve_server_key(key);
  if (!job) co_return std::unexpected(job.error());
  if (!fresh) {
    auto maps = state.lock();
    if (auto it = maps->details.find(job->address); it != maps->details.end()) {
      // The cast drops the fraction, so an answer 59.9 s old counts as 59 and is still given; from
      // 60 s on the server is asked again.
      const auto age = std::chrono::duration_cast<std::chrono::seconds>(state.clock().now() - it->second.fetched_at);
      if (age < kDetailsFreshFor) co_return it->second.details;
    }
  }
  // The pass stays a local until the exchange ends, because its notice holds a pointer to it. The
  // early return below drops it unused.
  auto pass = co_await state.pacing_gate(false);
  auto pool = co_await state.get_query_pool();
  if (!pool) co_return std::unexpected(query_error_text(pool.error()));
  auto reply = co_await (*pool)->rules(job->address, pass.notice());
  if (!reply) co_return std::unexpected(query_error_text(reply.error()));
  auto rules = vornick::parse_rules(reply->payload);
  if (!rules) co_return std::unexpected(query_error_text(rules.error()));
  auto details = details_from_rules(std::move(job->key), *rules);
  {
    auto maps = state.lock();
    // Emptied whole rather than evicted entry by entry.
    if (maps->details.size() >= kDetailsCacheLimit) maps->details.clear();
    // Assigning matters for a stale or `fresh` refetch: a plain insert would keep the old entry
    // and its old time.
    maps->details.insert_or_assign(job->address, DetailsEntry{state.clock().now(), details});
  }
  co_return details;
}

}  // namespace tarnwick::live
