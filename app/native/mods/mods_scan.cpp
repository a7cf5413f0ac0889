#include "mods/mods_scan.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "mods/folder_walks.hpp"
#include "platform/text.hpp"
#include "steam/steam_detect.hpp"

namespace tarnwick::mods {
namespace fs = std::filesystem;
namespace {

struct ScanCandidate {
  std::uint64_t id = 0;
  std::size_t library = 0;
  bool installed = false;
  const AcfItem* acf = nullptr;  // into the scan's library records
};

std::vector<ScanCandidate> scan_candidates(const std::vector<WorkshopLibrary>& libs) {
  std::vector<ScanCandidate> out;
  std::unordered_set<std::uint64_t> taken;
  for (std::size_t i = 0; i < libs.size(); ++i) {
    const auto& lib = libs[i];
    std::vector<std::uint64_t> ids = installed_ids_in_folder(lib.content);
    for (const auto& [id, item] : lib.manifest.installed) ids.push_back(id);
    std::ranges::sort(ids);
    const auto [first, last] = std::ranges::unique(ids);
    ids.erase(first, last);
    for (auto id : ids) {
      if (!taken.insert(id).second) continue;
      const auto it = lib.manifest.installed.find(id);
      out.push_back({id, i, true, it == lib.manifest.installed.end() ? nullptr : &it->second});
    }
  }
  for (std::size_t i = 0; i < libs.size(); ++i) {
    // The map has no order of its own; ascending ids keep answers stable.
    std::vector<std::uint64_t> ids;
    for (const auto& [id, item] : libs[i].manifest.details_only) ids.push_back(id);
    std::ranges::sort(ids);
    for (auto id : ids) {
      if (!taken.insert(id).second) continue;
      out.push_back({id, i, false, &libs[i].manifest.details_only.at(id)});
    }
  }
  return out;
}

std::int64_t whole_seconds(MonoClock::time_point from, MonoClock::time_point to) {
  return to <= from ? 0 : std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
}

ModState downloading(std::uint64_t done, std::optional<std::uint64_t> total) {
  return ModState{.kind = ModState::Kind::kDownloading, .done = done, .total = total};
}
ModState waiting(WaitReason reason) { return ModState{.kind = ModState::Kind::kWaiting, .reason = reason}; }

// Steam's record says a download of the mod is under way.
bool download_pending(const AcfItem* acf) {
  return acf && acf->bytesdownloaded && acf->bytestodownload && *acf->bytestodownload != 0 &&
         *acf->bytesdownloaded < *acf->bytestodownload;
}

}  // namespace

nlohmann::ordered_json to_json(const ModState& s) {
  switch (s.kind) {
    case ModState::Kind::kReady:
      return {{"kind", "ready"}};
    case ModState::Kind::kUpdate:
      return {{"kind", "update"}, {"size", nullptr}};
    case ModState::Kind::kDownloading: {
      nlohmann::ordered_json j = {{"kind", "downloading"}, {"done", s.done}, {"total", nullptr}};
      if (s.total) j["total"] = *s.total;
      return j;
    }
    case ModState::Kind::kWaiting:
      return {{"kind", "waiting"}, {"reason", s.reason == WaitReason::kStalled ? "stalled" : "notStarted"}};
    case ModState::Kind::kProblem:
      return {{"kind", "problem"}, {"message", s.message}};
  }
  return nullptr;
}

nlohmann::ordered_json to_json(const ScannedMod& m) {
  nlohmann::ordered_json j;
  j["id"] = m.id;
  j["name"] = m.name ? nlohmann::ordered_json(*m.name) : nlohmann::ordered_json(nullptr);
  j["size"] = m.size;
  j["expected"] = m.expected;
  j["updated"] = m.updated;
  j["state"] = to_json(m.state);
  j["folder"] = m.folder ? nlohmann::ordered_json(*m.folder) : nlohmann::ordered_json(nullptr);
  return j;
}

nlohmann::ordered_json to_json(const ModScan& s) {
  nlohmann::ordered_json mods = nlohmann::ordered_json::array();
  for (const auto& m : s.mods) mods.push_back(to_json(m));
  nlohmann::ordered_json j;
  j["mods"] = std::move(mods);
  j["drive"] = s.drive ? to_json(*s.drive) : nlohmann::ordered_json(nullptr);
  j["inFlight"] = s.in_flight;
  j["walked"] = s.walked;
  j["workshopFolder"] = s.workshop_folder;
  return j;
}

std::optional<ModScan> scan_mods(ModsState& state, std::span<const fs::path> libraries, bool forced,
                                 const std::atomic<bool>* cancel, const CheckProgressSink& progress) {
  const auto libs = workshop_library_paths(libraries);
  const auto now_mono = state.mono_now();
  const std::uint64_t now_wall = state.wall_now();
  const auto candidates = scan_candidates(libs);

  std::vector<std::uint64_t> detail_ids;
  for (const auto& c : candidates)
    if (c.installed && c.acf) detail_ids.push_back(c.id);
  const auto published = workshop::refresh_workshop_details(state.details, detail_ids, forced);

  // A check keeps its walks once it has finished, not as it goes: a cancel
  // leaves what was kept as it was.
  const std::uint64_t forgets_at_start = forced ? forget_count(state) : 0;
  std::vector<std::pair<FolderKey, CachedWalk>> check_walks;

  ModScan scan;
  std::unordered_set<std::uint64_t> in_flight;
  std::vector<std::uint64_t> library_bytes(libs.size(), 0);
  const auto total = static_cast<std::uint32_t>(candidates.size());

  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (cancel && cancel->load()) return std::nullopt;
    const ScanCandidate& c = candidates[i];
    const WorkshopLibrary& lib = libs[c.library];
    const fs::path folder = lib.content / std::to_string(c.id);
    const std::uint64_t key_size = c.acf ? c.acf->size : 0;

    const auto activity = download_activity(lib, c.id, now_wall);
    const bool pending = download_pending(c.acf);
    const bool busy = pending || activity.has_value();

    const WalkAsk ask{.id = c.id, .folder = folder, .acf = c.acf, .listed = c.acf && c.installed, .busy = busy};
    CachedWalk walked;
    if (forced) {
      walked = walk_folder_now(state, ask);
      check_walks.emplace_back(folder.native(), walked);
      ++scan.walked;
      if (progress) progress(static_cast<std::uint32_t>(i + 1), total);
    } else {
      FolderLook look = look_at_folder(state, ask);
      walked = std::move(look.walk);
      if (look.walked_here) ++scan.walked;
    }

    if (!c.acf && !(walked.exists && walked.walk.files > 0) && !busy) continue;

    std::uint64_t done = 0;
    std::int64_t quiet = 0;
    if (busy) {
      done = pending ? *c.acf->bytesdownloaded : 0;
      if (activity) done = std::max(done, activity->bytes);
      in_flight.insert(c.id);
      std::lock_guard lock(state.progress_mutex);
      auto [mark, created] = state.progress.try_emplace(c.id, ProgressMark{done, now_mono});
      if (!created && (mark->second.done != done || (activity && activity->active))) mark->second = {done, now_mono};
      quiet = whole_seconds(mark->second.since, now_mono);
    }

    bool outdated = false;
    if (c.acf) {
      const auto it = published.find(c.id);
      outdated = item_outdated(*c.acf) ||
                 workshop::outdated_by_details(*c.acf, it == published.end() ? nullptr : &it->second);
    }
    const bool judged = folder_judged(walked, ask.listed);

    ModState st;
    if (busy && quiet < kStallSeconds) {
      const std::optional<std::uint64_t> pending_total = pending ? c.acf->bytestodownload : std::nullopt;
      st = downloading(pending_total ? std::min(done, *pending_total) : done, pending_total);
    } else if (busy) {
      st = waiting(WaitReason::kStalled);
    } else if (judged) {
      if (auto problem = folder_problem(walked, ask.listed)) {
        st = ModState{.kind = ModState::Kind::kProblem, .message = std::move(*problem)};
      } else {
        st.kind = outdated ? ModState::Kind::kUpdate : ModState::Kind::kReady;
      }
    } else {
      st = waiting(WaitReason::kNotStarted);
      in_flight.insert(c.id);
    }

    library_bytes[c.library] += walked.walk.bytes;
    ScannedMod mod;
    mod.id = c.id;
    mod.name = walked.name;
    mod.size = walked.walk.bytes;
    mod.expected = key_size;
    mod.updated = c.acf ? c.acf->timeupdated : 0;
    mod.state = std::move(st);
    if (walked.exists) mod.folder = platform::to_utf8_lossy(folder.native());
    scan.mods.push_back(std::move(mod));
  }

  {
    std::lock_guard lock(state.progress_mutex);
    std::erase_if(state.progress, [&](const auto& entry) { return !in_flight.contains(entry.first); });
  }
  if (forced) keep_check_walks(state, std::move(check_walks), forgets_at_start);

  if (!libs.empty()) {
    std::size_t most = 0;
    for (std::size_t i = 0; i < libs.size(); ++i)
      if (library_bytes[i] >= library_bytes[most]) most = i;
    scan.drive = drive_space(libs[most].library);
  }
  scan.in_flight = !in_flight.empty();
  // The folder Open mods folder opens is one of these; a look at each is enough here, where
  // the scan has listed them already.
  scan.workshop_folder = std::ranges::any_of(libs, [](const WorkshopLibrary& lib) {
    std::error_code ec;
    return fs::is_directory(lib.content, ec);
  });
  return scan;
}

std::vector<std::uint64_t> find_damaged_mods(ModsState& state, std::span<const fs::path> libraries,
                                             const InstalledItems& items) {
  const std::uint64_t now_wall = state.wall_now();
  std::vector<std::uint64_t> out;
  for (const auto& lib : workshop_library_paths(libraries)) {
    for (const auto& [id, item] : items) {
      if (item.folder.parent_path() != lib.content) continue;
      const AcfItem* acf = item.acf ? &*item.acf : nullptr;
      // What Steam is writing is neither whole nor damaged yet.
      if (download_pending(acf) || download_activity(lib, id, now_wall)) continue;
      const WalkAsk ask{.id = id, .folder = item.folder, .acf = acf, .listed = acf != nullptr};
      if (folder_problem(look_at_folder(state, ask).walk, ask.listed)) out.push_back(id);
    }
  }
  std::ranges::sort(out);
  return out;
}

}  // namespace tarnwick::mods
