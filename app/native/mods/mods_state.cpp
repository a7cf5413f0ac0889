#include "mods/mods_state.hpp"

#include <algorithm>

namespace tarnwick::mods {

std::uint64_t wall_seconds_now() {
  const auto s = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()).time_since_epoch().count();
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

ModsState::ModsState(DetailsFetcher fetcher) { details.fetcher = std::move(fetcher); }

void ModsState::set_clocks(workshop::MonoNow mono, WallSeconds wall) {
  details.now = mono;
  mono_now = std::move(mono);
  wall_now = std::move(wall);
}

std::expected<std::shared_ptr<CheckToken>, std::string> begin_check(ModsState& state) {
  std::lock_guard lock(state.check_mutex);
  if (state.check) return std::unexpected(std::string(kAlreadyChecking));
  state.check = std::make_shared<CheckToken>();
  return state.check;
}

void cancel_check(ModsState& state) {
  std::lock_guard lock(state.check_mutex);
  if (state.check) state.check->cancel.store(true);
}

void end_check(ModsState& state) {
  std::lock_guard lock(state.check_mutex);
  state.check.reset();
}

void forget_walks(ModsState& state, std::span<const std::uint64_t> ids) {
  std::lock_guard lock(state.scan_cache_mutex);
  ++state.forgets;
  for (auto id : ids) state.forgotten[id] = state.forgets;
  auto named = [&ids](std::uint64_t id) { return std::ranges::find(ids, id) != ids.end(); };
  std::erase_if(state.scan_cache, [&](const auto& kept) { return named(kept.second.id); });
  // Whoever waits for such a walk already asked before the download ended;
  // a new asker walks the folder afresh.
  std::erase_if(state.walks_under_way, [&](const auto& way) { return named(way.second->id); });
}

std::vector<std::pair<std::uint64_t, std::string>> kept_mod_names(ModsState& state) {
  std::vector<std::pair<std::uint64_t, std::string>> names;
  std::lock_guard lock(state.scan_cache_mutex);
  for (const auto& [folder, kept] : state.scan_cache)
    if (kept.name) names.emplace_back(kept.id, *kept.name);
  return names;
}

}  // namespace tarnwick::mods
