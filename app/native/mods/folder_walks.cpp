#include "mods/folder_walks.hpp"

#include <exception>
#include <memory>
#include <mutex>
#include <system_error>

namespace tarnwick::mods {
namespace fs = std::filesystem;
namespace {

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);  // follows links
}

std::string record_manifest(const WalkAsk& ask) { return ask.acf ? ask.acf->manifest : std::string(); }
std::uint64_t record_size(const WalkAsk& ask) { return ask.acf ? ask.acf->size : 0; }

// A kept walk, or one under way, made of the asked mod under the asked record.
template <typename Walk>
bool made_under_record(const Walk& w, const WalkAsk& ask) {
  return w.id == ask.id && w.manifest == record_manifest(ask) && w.size == record_size(ask);
}

// Called with the lock held.
bool forgotten_since(const ModsState& state, std::uint64_t id, std::uint64_t count) {
  const auto it = state.forgotten.find(id);
  return it != state.forgotten.end() && it->second > count;
}

// Called with the lock held: the folder's walk under way is no longer this one.
void withdraw(ModsState& state, const FolderKey& key, const std::shared_ptr<WalkUnderWay>& mine) {
  const auto it = state.walks_under_way.find(key);
  if (it != state.walks_under_way.end() && it->second == mine) state.walks_under_way.erase(it);
}

}  // namespace

bool folder_judged(const CachedWalk& w, bool listed) { return listed || (w.exists && w.walk.files > 0); }

std::optional<std::string> folder_problem(const CachedWalk& w, bool listed) {
  if (!folder_judged(w, listed)) return std::nullopt;
  return diagnose_mod_folder(w.exists, w.walk, w.size);
}

CachedWalk walk_folder_now(ModsState& state, const WalkAsk& ask) {
  CachedWalk w;
  w.id = ask.id;
  w.manifest = record_manifest(ask);
  w.size = record_size(ask);
  w.in_flux = ask.busy;
  w.exists = is_folder(ask.folder);
  if (w.exists) w.walk = state.walk_folder(ask.folder);
  w.name = read_mod_name(ask.folder);
  w.damaged = folder_problem(w, ask.listed).has_value();
  return w;
}

FolderLook look_at_folder(ModsState& state, const WalkAsk& ask) {
  const FolderKey key = ask.folder.native();
  for (;;) {
    std::shared_ptr<WalkUnderWay> mine;
    std::shared_future<CachedWalk> theirs;
    {
      std::lock_guard lock(state.scan_cache_mutex);
      if (!ask.busy) {
        const auto kept = state.scan_cache.find(key);
        if (kept != state.scan_cache.end() && made_under_record(kept->second, ask) && !kept->second.in_flux &&
            !kept->second.damaged)
          return {kept->second, false};
      }
      // A walk made while Steam wrote the folder is no answer for a look
      // that finds Steam done, nor the other way round.
      const auto way = state.walks_under_way.find(key);
      if (way != state.walks_under_way.end() && made_under_record(*way->second, ask) &&
          way->second->in_flux == ask.busy) {
        theirs = way->second->answer;
      } else {
        mine = std::make_shared<WalkUnderWay>();
        mine->id = ask.id;
        mine->manifest = record_manifest(ask);
        mine->size = record_size(ask);
        mine->in_flux = ask.busy;
        mine->forgets = state.forgets;
        state.walks_under_way.insert_or_assign(key, mine);
      }
    }
    if (!mine) {
      if (state.walk_wait_begins) state.walk_wait_begins(ask.folder);
      try {
        return {theirs.get(), false};
      } catch (...) {
        continue;  // that walk failed: look again, and walk the folder if no one else does
      }
    }
    CachedWalk walk;
    try {
      walk = walk_folder_now(state, ask);
    } catch (...) {
      {
        std::lock_guard lock(state.scan_cache_mutex);
        withdraw(state, key, mine);
      }
      mine->promise.set_exception(std::current_exception());
      throw;
    }
    {
      std::lock_guard lock(state.scan_cache_mutex);
      withdraw(state, key, mine);
      // A download that ended meanwhile may have rewritten what it saw.
      if (!forgotten_since(state, ask.id, mine->forgets)) state.scan_cache.insert_or_assign(key, walk);
    }
    mine->promise.set_value(walk);
    return {std::move(walk), true};
  }
}

std::uint64_t forget_count(ModsState& state) {
  std::lock_guard lock(state.scan_cache_mutex);
  return state.forgets;
}

void keep_check_walks(ModsState& state, std::vector<std::pair<FolderKey, CachedWalk>> walks,
                      std::uint64_t forgets_at_start) {
  std::lock_guard lock(state.scan_cache_mutex);
  for (auto& [key, walk] : walks)
    if (!forgotten_since(state, walk.id, forgets_at_start)) state.scan_cache.insert_or_assign(key, std::move(walk));
}

}  // namespace tarnwick::mods
