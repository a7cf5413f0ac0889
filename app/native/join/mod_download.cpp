/*
 * Turns a list of wanted mods into a finished download or a refusal, putting its questions about
 * Steam, the disk and the clock to the callbacks of a DownloadWorld. The entry point goes through
 * its refusals first, then takes the one Steam job and runs either the simulation or the real
 * download. The real one compares what Steam answers with the files on disk, and in a repair has
 * the mods that stay damaged installed afresh. Trouble with a single mod is gathered in the
 * DownloadResult, while an unexpected value means the whole request came to nothing.
 */
#include "join/mod_download.hpp"

#include <algorithm>
#include <limits>
#include <thread>

#include <fmt/format.h>

#include "join/launch.hpp"
#include "mods/mod_folders.hpp"
#include "mods/mods_scan.hpp"
#include "platform/file_tree.hpp"
#include "platform/stdio.hpp"
#include "shell/app.hpp"
#include "shell/app_state.hpp"
#include "shell/env.hpp"
#include "shell/events.hpp"
#include "steam/game_watch.hpp"
#include "vestrel_steam/protocol.hpp"

namespace tarnwick::join {
namespace {

namespace vs = vestrel_steam;

// One mod the simulation pretends to fetch. These are built in ascending index, which
// progress_payload relies on, and done never passes size.
struct Chosen {
  std::size_t index = 0;  // in the distinct mods
  std::uint64_t size = 0;
  std::uint64_t done = 0;
};

// The check comes before the sum because unsigned addition wraps. Two sizes of 2^63 would add up
// to 0, the step would fall to one byte a tick, and the simulation would hardly ever end.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Walks both lists in one pass, which works because the chosen are in the order of the mods. The
// position counts within the chosen, not within the mods.
nlohmann::ordered_json progress_payload(const std::vector<WantedMod>& mods, const std::vector<Chosen>& chosen,
                                        std::size_t position) {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  std::size_t next_chosen = 0;
  for (std::size_t i = 0; i < mods.size(); ++i) {
    vs::ItemInfo item;
    item.id = mods[i].id;
    item.state = vs::kStateSubscribed | vs::kStateInstalled;
    if (next_chosen < chosen.size() && chosen[next_chosen].index == i) {
      const Chosen& c = chosen[next_chosen];
      item.done = c.done;
      item.total = c.size;
      // A finished mod keeps the installed state set above. Of the unfinished, the one at the
      // position is downloading and those after it wait.
      if (c.done < c.size)
        item.state = vs::kStateSubscribed | (next_chosen == position ? vs::kStateDownloading : vs::kStatePending);
      ++next_chosen;
    }
    items.push_back(vs::item_info_json(item));
  }
  return {{"items", std::move(items)}};
}

// Which of the mods need no download, in their order: installed and current
// in the libraries of `holder` (every library's without one), with files
// that aren't damaged.
std::vector<bool> ready_mods(const std::vector<WantedMod>& mods, const DownloadWorld& world,
                             std::optional<SteamKind> holder) {
  // An outdated mod never gets into the map, so it is not ready whatever its files look like, and
  // no time goes into checking them.
  const auto installed = world.installed_items(holder);
  mods::InstalledItems current;
  for (const auto& m : mods)
    if (const auto have = mods::find_installed_item(installed, m.id); have && !have->outdated)
      current.emplace(m.id, installed.at(m.id));
  // Only these folders are looked at: a walk of every installed mod would
  // serve nothing here.
  const auto damaged = current.empty() ? std::vector<std::uint64_t>{} : world.damaged(holder, current);
  std::vector<bool> ready;
  // One answer per mod at the mod's own index, as simulate_download reads it. The binary search
  // needs the damaged ids ascending, as the world's callback promises them.
  for (const auto& m : mods) ready.push_back(current.contains(m.id) && !std::ranges::binary_search(damaged, m.id));
  return ready;
}

// Of the ids, those installed in the libraries of `holder` whose files are
// damaged now, ascending.
std::vector<std::uint64_t> damaged_now(std::span<const std::uint64_t> ids, const DownloadWorld& world,
                                       std::optional<SteamKind> holder) {
  // The libraries are read again on every call, so a call after a download sees what Steam has
  // changed. Ids that aren't installed drop out silently: an empty answer doesn't mean that every
  // mod is there.
  const auto installed = world.installed_items(holder);
  mods::InstalledItems asked;
  for (auto id : ids)
    if (auto it = installed.find(id); it != installed.end()) asked.emplace(id, it->second);
  return asked.empty() ? std::vector<std::uint64_t>{} : world.damaged(holder, asked);
}

// As later messages for an id are dropped, the order of the calls decides what the player reads:
// Steam's own error has to go in before the findings of a look at the disk.
void add_failure(DownloadResult& result, std::uint64_t id, std::string_view message) {
  // The first message for an item stands, as the helper's do.
  if (std::ranges::find(result.failed, id, &FailedItem::id) == result.failed.end())
    result.failed.push_back(FailedItem{id, std::string(message)});
}

// Repair where asking again fetched nothing: Steam is made to forget the mod
// and install it afresh. The mod comes back, so nothing that needs it has to
// give it up. What is still damaged or gone after is given up on.
void reinstall(const std::vector<std::uint64_t>& ids, const SteamJob& job, const DownloadWorld& world,
               std::optional<SteamKind> holder, DownloadResult& result) {
  // The steps depend on their order: unsubscribe, delete the folder, download, look. When the
  // first fails as a whole, each mod gets the message and the result of the earlier download is
  // kept.
  auto lists = world.unsubscribe(ids, job.cancel);
  if (!lists) {
    world.diag(fmt::format("couldn't unsubscribe damaged mods to install them afresh: {}", lists.error()));
    for (auto id : ids) add_failure(result, id, kNotLetGo);
    return;
  }
  // Mods that were not unsubscribed end here. Only those Steam let go of have their folders
  // deleted below.
  for (auto id : lists->failed_ids) add_failure(result, id, kNotLetGo);
  for (auto id : lists->skipped_ids) add_failure(result, id, kNotLetGo);
  // A cancel seen here ends the repair before any folder is deleted or a second download begins.
  if (job.cancel.load()) {
    result.cancelled = true;
    return;
  }
  const auto& let_go = lists->ok_ids;
  if (let_go.empty()) return;
  // Steam deletes them itself once the helper, its game, has quit; whatever
  // it hasn't got to yet goes now, damaged as it is, so that Steam finds the
  // mod missing and fetches all of it.
  for (auto id : let_go)
    if (auto gone = world.discard(holder, id); !gone)
      world.diag(fmt::format("couldn't delete the damaged folder of mod {}: {}", id, gone.error()));
  // Every id is also in the refetch list, so Steam is asked for it even if it still counts the mod
  // as installed. A folder that couldn't be deleted doesn't stop this; the look at the end
  // decides.
  auto again = world.download(let_go, let_go, job.cancel);
  if (!again) {
    for (auto id : let_go) add_failure(result, id, again.error());
    return;
  }
  for (auto& failed : again->failed) add_failure(result, failed.id, failed.message);
  for (auto& title : again->titles) result.titles.push_back(std::move(title));
  if (again->cancelled) {
    result.cancelled = true;
    return;
  }
  // Two separate looks, since damaged_now passes over mods that are missing: first those that
  // never came back, then those that came back damaged.
  const auto installed = world.installed_items(holder);
  for (auto id : let_go)
    if (!installed.contains(id)) add_failure(result, id, kNotReinstalled);
  for (auto id : damaged_now(let_go, world, holder)) add_failure(result, id, kStillDamaged);
}

// The real download, then a look at the files: Steam answers for what it
// knows of, and knows nothing of damage it didn't cause.
std::expected<DownloadResult, std::string> download_and_look(const std::vector<WantedMod>& mods, bool force,
                                                             const SteamJob& job, const DownloadWorld& world,
                                                             std::optional<SteamKind> holder) {
  std::vector<std::uint64_t> ids;
  for (const auto& m : mods) ids.push_back(m.id);
  std::vector<std::uint64_t> refetch;
  if (force) {
    refetch = ids;
  } else {
    // Installed, yet not ready: outdated ones Steam fetches anyway, so only
    // the damaged ones need asking for.
    const auto damaged = damaged_now(ids, world, holder);
    // Going through the ids keeps the wanted order: for ids 30, 10, 20 with 10 and 30 damaged, the
    // refetch list is 30, 10.
    for (auto id : ids)
      if (std::ranges::binary_search(damaged, id)) refetch.push_back(id);
  }
  auto result = world.download(ids, refetch, job.cancel);
  // After a cancel the files aren't judged, since a mod may be only partly fetched.
  if (!result || result->cancelled) return result;
  std::vector<std::uint64_t> still;
  // A mod Steam has already reported as failed keeps that message and isn't put through a
  // reinstall.
  for (auto id : damaged_now(ids, world, holder))
    if (std::ranges::find(result->failed, id, &FailedItem::id) == result->failed.end()) still.push_back(id);
  if (!still.empty()) {
    if (force)
      reinstall(still, job, world, holder, *result);
    else
      for (auto id : still) add_failure(*result, id, kDamagedNotFetched);
  }
  // Worked out again because failures may have been added since Steam answered: a download Steam
  // calls complete is not ok once one mod is found damaged.
  result->ok = result->failed.empty() && !result->cancelled;
  return result;
}

// Each tick hands out an equal share of the total. With one mod of unknown size (50,000,000) and
// one of 70,000,000, the total is 120,000,000 and the step 5,000,000, so the first takes 10 ticks
// and the second 14.
DownloadResult simulate_download(const std::vector<WantedMod>& mods, bool force, const SteamJob& job,
                                 const DownloadWorld& world, std::optional<SteamKind> holder) {
  std::vector<std::uint64_t> ids;
  for (const auto& m : mods) ids.push_back(m.id);
  // The plan covers all the wanted mods, ready ones too; readiness only decides which of them show
  // progress.
  const auto plan = vs::dry_run_plan(vs::Request{vs::Op::Download, ids});
  world.print(test_mode_plan_text(plan));

  const auto ready = ready_mods(mods, world, holder);
  std::vector<Chosen> chosen;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < mods.size(); ++i) {
    if (!force && ready[i]) continue;
    const std::uint64_t size = mods[i].size == 0 ? kSimulatedUnknownSize : mods[i].size;
    chosen.push_back(Chosen{i, size, 0});
    total = saturating_add(total, size);
  }
  // At least 1, or a total below 24 bytes would give an empty budget and the loop would never
  // advance. The division rounds down, so a total of 100 has step 4 and takes 25 ticks.
  const std::uint64_t step = std::max<std::uint64_t>(1, total / kSimulatedTicks);

  DownloadResult result;
  std::size_t position = 0;
  while (position < chosen.size()) {
    if (job.cancel.load()) {
      result.cancelled = true;
      break;
    }
    // What one mod leaves of the budget goes to the next: with sizes 7 and 113 the step is 5, and
    // the second tick gives 2 bytes to the first mod and 3 to the second.
    std::uint64_t budget = step;
    while (position < chosen.size() && budget > 0) {
      Chosen& c = chosen[position];
      const std::uint64_t add = std::min(c.size - c.done, budget);
      c.done += add;
      budget -= add;
      if (c.done >= c.size) ++position;
    }
    // Sent after the position has moved on, so the last event shows every mod as installed. With
    // nothing chosen no event is sent at all.
    world.emit(progress_payload(mods, chosen, position));
    world.sleep(kSimulatedTick);
  }
  result.ok = !result.cancelled;
  result.dry_run = plan;
  return result;
}

}  // namespace

std::string test_mode_plan_text(std::span<const std::string> plan) {
  std::string text = "[test mode] Steam operations that would run:\n";
  for (const auto& line : plan) text += "  " + line + "\n";
  return text;
}

std::string dayz_running_refusal(std::string_view retry) { return fmt::format(kDayzRunning, retry); }

std::optional<std::string> steam_not_ready(SteamState state, std::optional<SteamKind> steam, SteamPair installed,
                                           std::string_view retry) {
  if (state.running && state.signed_in) return std::nullopt;
  // A name helps only when there are two Steams to confuse and one of them was asked. Not running
  // is reported ahead of signed out.
  if (!steam || !installed.native || !installed.flatpak)
    return state.running ? fmt::format(kSteamSignedOut, retry) : fmt::format(kSteamNotRunning, retry);
  const std::string_view name = *steam == SteamKind::kFlatpak ? kFlatpakSteamName : kNativeSteamName;
  return state.running ? fmt::format(kNamedSteamSignedOut, name, retry) : fmt::format(kNamedSteamNotRunning, name, retry);
}

// For (5, 100), (0, 7), (5, 200), (3, 0) the result is (5, 100), (3, 0).
std::vector<WantedMod> distinct_wanted_mods(std::span<const WantedMod> mods) {
  std::vector<WantedMod> out;
  for (const auto& m : mods) {
    if (m.id == 0 || std::ranges::any_of(out, [&](const WantedMod& o) { return o.id == m.id; })) continue;
    out.push_back(m);
  }
  return out;
}

// The callbacks keep a reference to the app, which must outlive the returned world, but hold their
// own copies of the machine reader and the event name.
DownloadWorld system_download_world(App& app, DownloadFor who, std::function<LocalSystem()> machine) {
  const bool join = who == DownloadFor::kJoin;
  const std::string_view event = join ? events::kJoinProgress : events::kModsProgress;
  DownloadWorld w;
  w.who = who;
  w.retry = join ? kRetryPlay : kRetryOnModsPage;
  w.dayz_running = [] { return dayz_running(); };
  w.test_mode = [] { return dry_run_enabled(); };
  w.dayz_steam = [machine] { return dayz_steam(machine()); };
  w.steam_state = [machine](std::optional<SteamKind> holder) { return steam_state(machine(), holder); };
  w.installed_steams = [machine] { return installed_steams(machine()); };
  // The libraries whose copies count: the holder's, or every one.
  const auto counting = [machine](std::optional<SteamKind> holder) {
    return dayz_libraries(steam_library_list(machine()), holder);
  };
  w.installed_items = [counting](std::optional<SteamKind> holder) {
    return mods::installed_workshop_items(counting(holder));
  };
  w.damaged = [counting, &app](std::optional<SteamKind> holder, const mods::InstalledItems& items) {
    // Without an app state there is nothing to scan with, and no mod is reported as damaged.
    AppState* state = app.state();
    return state ? mods::find_damaged_mods(state->mods_state, counting(holder), items) : std::vector<std::uint64_t>{};
  };
  w.print = [](std::string_view text) { (void)platform::write_stderr(text); };
  w.emit = [&app, name = std::string(event)](const nlohmann::ordered_json& payload) { (void)app.emit(name, payload); };
  w.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  w.download = [&app, name = std::string(event)](const std::vector<std::uint64_t>& ids,
                                                  const std::vector<std::uint64_t>& refetch,
                                                  const std::atomic<bool>& cancel) {
    return download_with_progress(ids, refetch, false, cancel, app, name);
  };
  w.unsubscribe = [&app](const std::vector<std::uint64_t>& ids, const std::atomic<bool>& cancel) {
    return unsubscribe_with_progress(ids, cancel, app);
  };
  w.discard = [counting](std::optional<SteamKind> holder, std::uint64_t id) -> std::expected<void, std::string> {
    const auto content = mods::workshop_content_dirs(counting(holder));
    // Only an entry directly inside a Workshop content folder is ever deleted.
    auto folder = mods::find_mod_folder_entry(content, std::to_string(id));
    // No folder left is a success: Steam may have deleted it already.
    if (!folder) return {};
    return platform::remove_tree(*folder);
  };
  w.diag = write_helper_diag;
  return w;
}

// Refusals come before the job is taken, so a refused request never occupies it. Test mode skips
// the questions about Steam, but not those about DayZ.
std::expected<DownloadResult, std::string> download_wanted_mods(SteamJobs& guard, PageLoad asked_by,
                                                                std::span<const WantedMod> wanted, bool force,
                                                                const DownloadWorld& world) {
  if (guard.page_gone(asked_by)) return std::unexpected(std::string(kPageGone));
  const auto mods = distinct_wanted_mods(wanted);
  if (mods.empty()) return DownloadResult{.ok = true};
  if (world.dayz_running()) return std::unexpected(dayz_running_refusal(world.retry));
  const auto dayz = world.dayz_steam();
  if (!dayz && world.who == DownloadFor::kJoin) return std::unexpected(std::string(kDayzNotFound));
  const bool test_mode = world.test_mode();
  const auto holder = steam_of(dayz);
  if (!test_mode) {
    const bool reached = helper_reaches(dayz);
    if (!reached) {
      // The join asks for its mods even when all are ready; those need no
      // Steam job. A damaged mod is one to fetch, which only that Steam could.
      const bool all_ready = !force && std::ranges::all_of(ready_mods(mods, world, holder), std::identity{});
      // There is a value to read here: the helper fails to reach only a Flatpak Steam that holds
      // DayZ.
      if (!all_ready) return std::unexpected(helper_refusal(vs::Op::Download, *dayz));
    }
    if (auto refused = steam_not_ready(world.steam_state(holder), holder, world.installed_steams(), world.retry))
      return std::unexpected(std::move(*refused));
    if (!reached) return DownloadResult{.ok = true};
  }
  auto job = guard.begin(asked_by);
  if (!job) return std::unexpected(job.error());
  // Set up only once the job is ours, so that a request turned away by begin doesn't end the job
  // of another.
  EndSteamJob end_job(guard);

  std::expected<DownloadResult, std::string> result;
  if (test_mode) {
    result = simulate_download(mods, force, **job, world, holder);
  } else {
    result = download_and_look(mods, force, **job, world, holder);
    // Titles are kept even when some mods failed or the download was cancelled.
    if (result) guard.remember_titles(result->titles);
  }
  return result;
}

}  // namespace tarnwick::join
