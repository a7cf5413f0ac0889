#include "mod_removal/mod_removal.hpp"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "join/mod_download.hpp"
#include "mods/installed_items.hpp"
#include "mods/mod_folders.hpp"
#include "platform/file_tree.hpp"
#include "platform/stdio.hpp"
#include "shell/env.hpp"
#include "steam/game_watch.hpp"
#include "steam/helper_jobs.hpp"
#include "steam/plain_text.hpp"

namespace tarnwick::mod_removal {
namespace vs = vestrel_steam;

nlohmann::ordered_json to_json(const RemoveResult& r) {
  nlohmann::ordered_json j;
  j["removed"] = r.lists.ok_ids;
  j["freed"] = r.freed;
  j["failed"] = r.lists.failed_ids;
  j["skipped"] = r.lists.skipped_ids;
  j["dryRun"] = r.dry_run;
  return j;
}

nlohmann::ordered_json to_json(const Freed& f) {
  nlohmann::ordered_json j;
  j["freed"] = f.bytes;
  j["subscribed"] = f.subscribed;
  return j;
}

RemovalWorld system_removal_world(App& app, std::function<LocalSystem()> machine) {
  RemovalWorld w;
  w.dayz_running = [] { return dayz_running(); };
  w.test_mode = [] { return dry_run_enabled(); };
  w.dayz_steam = [machine] { return dayz_steam(machine()); };
  w.steam_state = [machine](std::optional<SteamKind> holder) { return steam_state(machine(), holder); };
  w.installed_steams = [machine] { return installed_steams(machine()); };
  w.libraries = [machine] { return steam_library_list(machine()); };
  w.print = [](std::string_view text) { (void)platform::write_stderr(text); };
  w.fail_ids = test_remove_fail_ids;
  w.emit = [&app](const events::RemoveProgress& p) { events::emit_mods_remove_progress(app, p); };
  w.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  w.unsubscribe = [&app](const std::vector<std::uint64_t>& ids, const std::atomic<bool>& cancel) {
    return unsubscribe_with_progress(ids, cancel, app);
  };
  w.free.dayz_running = w.dayz_running;
  w.free.query_status = [](const std::vector<std::uint64_t>& ids, const std::atomic<bool>& cancel) {
    return query_item_status(ids, cancel);
  };
  w.free.libraries = w.libraries;
  w.free.diag = write_helper_diag;
  w.free.remove_folder = platform::remove_tree;
  return w;
}

std::vector<std::uint64_t> parse_test_remove_fail(std::string_view value) {
  std::vector<std::uint64_t> out;
  while (true) {
    const auto comma = value.find(',');
    std::string_view piece = trim_space(value.substr(0, comma));
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (auto id = parse_u64(piece)) out.push_back(*id);
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return out;
}

std::vector<std::uint64_t> test_remove_fail_ids() {
  const auto value = env_setting(kTestRemoveFailSetting);
  return value ? parse_test_remove_fail(*value) : std::vector<std::uint64_t>{};
}

std::vector<std::uint64_t> held_only_by_other_steam(std::span<const std::uint64_t> ids,
                                                    std::span<const SteamLibrary> libraries) {
  std::vector<std::filesystem::path> elsewhere;
  for (const auto& lib : libraries)
    if (!lib.listed_by(kHelperSteam)) elsewhere.push_back(lib.path);
  if (elsewhere.empty()) return {};
  const auto here = mods::installed_workshop_items(libraries_of(libraries, kHelperSteam));
  const auto there = mods::installed_workshop_items(elsewhere);
  std::vector<std::uint64_t> out;
  for (auto id : ids)
    if (there.contains(id) && !here.contains(id)) out.push_back(id);
  return out;
}

std::uint64_t dir_size(const std::filesystem::path& folder) {
  std::uint64_t bytes = 0;
  platform::visit_tree_files(folder, platform::RootLinks::kRefuse,
                             [&bytes](const platform::TreeFile& f) { bytes += f.size; });
  return bytes;
}

Freed free_removed(std::span<const std::uint64_t> ids, const std::atomic<bool>& cancel, const FreeWorld& world) {
  if (ids.empty() || world.dayz_running()) return {};
  const std::vector<std::uint64_t> asked(ids.begin(), ids.end());
  auto status = world.query_status(asked, cancel);
  if (!status) return {};
  Freed freed;
  for (const auto& item : *status)
    if ((item.state & vs::kStateSubscribed) != 0 && std::ranges::find(asked, item.id) != asked.end())
      freed.subscribed.push_back(item.id);
  const auto content = mods::workshop_content_dirs(libraries_of(world.libraries(), kHelperSteam));
  for (const auto& item : *status) {
    if (cancel.load()) break;
    if (std::ranges::find(asked, item.id) == asked.end()) continue;
    if ((item.state & kFreeingMask) != 0) continue;  // Steam still has it
    // The entry inside the content folder itself: when it is a link, only
    // the link goes, whatever it leads to (another mod's folder, say).
    auto folder = mods::find_mod_folder_entry(content, std::to_string(item.id));
    if (!folder) continue;
    const std::uint64_t size = dir_size(*folder);
    if (auto removed = world.remove_folder(*folder); !removed) {
      world.diag(fmt::format("couldn't delete removed mod {}: {}", item.id, removed.error()));
      continue;
    }
    freed.bytes += size;
  }
  return freed;
}

std::expected<Freed, std::string> free_removed_guarded(join::SteamJobs& guard, join::PageLoad asked_by,
                                                       std::span<const std::uint64_t> ids, const FreeWorld& world) {
  auto job = guard.begin(asked_by);
  if (!job) return std::unexpected(std::move(job.error()));
  join::EndSteamJob end(guard);
  return free_removed(ids, (*job)->cancel, world);
}

RemovalLists simulate_unsubscribe(std::span<const std::uint64_t> ids, std::span<const std::uint64_t> fail_ids,
                                  std::chrono::milliseconds pause, const std::atomic<bool>& cancel,
                                  const RemovalWorld& world) {
  vs::RemovalTally tally;
  std::uint32_t done = 0;
  const auto total = static_cast<std::uint32_t>(ids.size());
  for (auto id : ids) {
    if (cancel.load()) return std::move(tally).finish_skipped(ids);
    world.sleep(pause);
    const bool ok = std::ranges::find(fail_ids, id) == fail_ids.end();
    tally.record(id, ok);
    world.emit(events::RemoveProgress{id, ok, ++done, total});
  }
  return std::move(tally).finish_failed(ids);
}

std::expected<RemovalLists, std::string> remove_mods_dry_run(join::SteamJobs& guard, join::PageLoad asked_by,
                                                             std::span<const std::uint64_t> ids,
                                                             std::span<const std::uint64_t> fail_ids,
                                                             const RemovalWorld& world) {
  auto job = guard.begin(asked_by);
  if (!job) return std::unexpected(std::move(job.error()));
  join::EndSteamJob end(guard);
  return simulate_unsubscribe(ids, fail_ids, kSimulatedPause, (*job)->cancel, world);
}

std::expected<RemoveResult, std::string> remove_mods(join::SteamJobs& guard, join::PageLoad asked_by,
                                                     std::span<const std::uint64_t> ids, const RemovalWorld& world) {
  auto job = guard.begin(asked_by);
  if (!job) return std::unexpected(std::move(job.error()));
  // Held until the freeing is done, so no download can begin in between.
  join::EndSteamJob end(guard);
  auto lists = world.unsubscribe(std::vector<std::uint64_t>(ids.begin(), ids.end()), (*job)->cancel);
  if (!lists) return std::unexpected(std::move(lists.error()));
  RemoveResult result;
  result.freed = free_removed(lists->ok_ids, (*job)->cancel, world.free).bytes;
  result.lists = std::move(*lists);
  return result;
}

std::expected<RemoveResult, std::string> mods_remove(join::SteamJobs& guard, join::PageLoad asked_by,
                                                     std::vector<std::uint64_t> ids, const RemovalWorld& world) {
  if (guard.page_gone(asked_by)) return std::unexpected(std::string(join::kPageGone));
  vs::Request request{vs::Op::Unsubscribe, std::move(ids)};
  if (auto valid = vs::validate_ids(request); !valid) return std::unexpected(std::move(valid.error()));
  const bool test_mode = world.test_mode();
  if (world.dayz_running()) return std::unexpected(join::dayz_running_refusal(kRetryRemoval));
  if (test_mode) {
    RemoveResult result;
    result.dry_run = vs::dry_run_plan(request);
    world.print(join::test_mode_plan_text(result.dry_run));
    const auto fail = world.fail_ids();
    auto lists = remove_mods_dry_run(guard, asked_by, request.ids, fail, world);
    if (!lists) return std::unexpected(std::move(lists.error()));
    result.lists = std::move(*lists);
    return result;
  }
  // Refused before Steam's state, which starting Steam would not mend.
  const auto dayz = world.dayz_steam();
  if (!helper_reaches(dayz)) return std::unexpected(helper_refusal(vs::Op::Unsubscribe, *dayz));
  const auto holder = steam_of(dayz);
  if (const auto others = held_only_by_other_steam(request.ids, world.libraries()); !others.empty())
    return std::unexpected(others.size() == 1 ? std::string(kOnlyFlatpakHasOne)
                                              : fmt::format(kOnlyFlatpakHasMany, others.size()));
  if (auto refused = join::steam_not_ready(world.steam_state(holder), holder, world.installed_steams(), kRetryRemoval))
    return std::unexpected(std::move(*refused));
  return remove_mods(guard, asked_by, request.ids, world);
}

std::expected<Freed, std::string> mods_free_removed(join::SteamJobs& guard, join::PageLoad asked_by,
                                                    std::span<const std::uint64_t> ids, const RemovalWorld& world) {
  if (guard.page_gone(asked_by)) return std::unexpected(std::string(join::kPageGone));
  std::vector<std::uint64_t> wanted;
  for (auto id : ids) {
    if (id == 0) continue;
    if (wanted.size() == kMaxFreeIds) break;
    wanted.push_back(id);
  }
  if (wanted.empty() || world.test_mode()) return Freed{};
  const auto dayz = world.dayz_steam();
  if (!helper_reaches(dayz)) return Freed{};  // no status can be had through that Steam
  const SteamState steam = world.steam_state(steam_of(dayz));
  if (!steam.running || !steam.signed_in) return Freed{};
  return free_removed_guarded(guard, asked_by, wanted, world.free);
}

}  // namespace tarnwick::mod_removal
