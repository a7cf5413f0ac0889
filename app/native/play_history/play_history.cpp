#include "play_history/play_history.hpp"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <system_error>
#include <unordered_set>

#include "game_logs/log_folder.hpp"
#include "mods/installed_items.hpp"
#include "platform/fs.hpp"
#include "platform/text.hpp"
#include "platform/unicode_case.hpp"
#include "shell/app_state.hpp"
#include "steam/plain_text.hpp"
#include "steam/steam_detect.hpp"

namespace tarnwick::play_history {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kRptEnding = ".rpt";
// The cache file is ours; anything bigger is not.
constexpr std::uint64_t kCacheFileLimit = 64ull * 1024 * 1024;

// Two readings at once must not write the file over each other.
std::mutex& cache_write_mutex() {
  static std::mutex m;
  return m;
}

// The file is rewritten where it is, not replaced: whoever holds it open
// keeps reading the same file. A failed write only costs the next reading
// some work.
void write_in_place(const fs::path& file, const std::string& text) {
  std::lock_guard lock(cache_write_mutex());
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

struct LogRecord {
  const game_logs::RptHead* head;
  std::uint64_t mtime;
};

ModsHistory build_history(const std::vector<LogRecord>& records, const NamesMap& names, const Canonicalise& canonical) {
  std::unordered_map<std::string, std::optional<std::uint64_t>> resolved;
  std::unordered_map<std::uint64_t, std::uint64_t> last_use;
  std::unordered_map<std::string, PlayedServer> servers;
  for (const auto& record : records) {
    std::vector<std::uint64_t> loaded;
    for (const auto& entry : record.head->mods) {
      auto it = resolved.find(entry);
      if (it == resolved.end()) it = resolved.emplace(entry, resolve_mod_entry(entry, names, canonical)).first;
      if (!it->second) continue;
      const std::uint64_t id = *it->second;
      auto& at = last_use[id];
      at = std::max(at, record.mtime);
      if (std::ranges::find(loaded, id) == loaded.end()) loaded.push_back(id);
    }
    if (!record.head->connect) continue;
    auto addr = played_server_addr(*record.head->connect);
    if (!addr) continue;
    auto& server = servers.try_emplace(*addr, PlayedServer{*addr, 0, {}}).first->second;
    // On equal times the log listed later wins.
    if (record.mtime >= server.at) {
      server.at = record.mtime;
      server.mods = std::move(loaded);
    }
  }

  ModsHistory h;
  for (const auto& [id, at] : last_use) h.mods.push_back({id, at});
  std::ranges::sort(h.mods, [](const ModLastUse& a, const ModLastUse& b) {
    return a.at != b.at ? a.at > b.at : a.id < b.id;
  });
  for (auto& [addr, server] : servers) h.servers.push_back(std::move(server));
  std::ranges::sort(h.servers, [](const PlayedServer& a, const PlayedServer& b) {
    return a.at != b.at ? a.at > b.at : a.addr < b.addr;
  });
  if (h.servers.size() > kMaxServers) h.servers.resize(kMaxServers);
  h.sessions = static_cast<std::uint32_t>(records.size());
  for (const auto& r : records) h.since = h.since ? std::min(*h.since, r.mtime) : r.mtime;
  return h;
}

NamesMap names_from_scan(mods::ModsState& state) {
  NamesMap names;
  for (const auto& [id, name] : mods::kept_mod_names(state)) names.emplace(platform::unicode_lowercase(name), id);
  return names;
}

NamesMap names_from_folders(std::span<const fs::path> libraries) {
  NamesMap names;
  for (const auto& lib : libraries) {
    const fs::path content = mods::workshop_content_folder(lib);
    for (auto id : installed_ids_in_folder(content))
      if (auto name = mods::read_mod_name(content / std::to_string(id)))
        names.emplace(platform::unicode_lowercase(*name), id);
  }
  return names;
}

}  // namespace

std::optional<std::string> LogAccess::read_log_head(const fs::path& path) {
  return platform::read_file_head(path, kLogHeadBytes);
}

std::uint64_t log_time_ms(platform::FileTime t) {
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(t).time_since_epoch().count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

ModsHistory scan_rpt_history(const fs::path& log_folder, const fs::path& cache_file, const NamesMap& names,
                             const LogAccess& access) {
  RptCache cache;
  if (auto text = platform::read_file(cache_file, kCacheFileLimit))
    if (auto parsed = parse_rpt_cache(*text)) cache = std::move(*parsed);

  bool changed = false;
  std::unordered_set<std::string> listed;
  std::vector<std::pair<std::string, std::uint64_t>> order;  // name, mtime
  for (const auto& entry : access.list(log_folder).value_or(std::vector<platform::DirEntry>{})) {
    std::string name = platform::to_utf8_lossy(entry.name);
    if (!ascii_lowered(name).ends_with(kRptEnding)) continue;
    const std::uint64_t mtime = log_time_ms(entry.modified);
    listed.insert(name);
    const auto it = cache.find(name);
    if (it == cache.end() || it->second.mtime != mtime || it->second.len != entry.size) {
      game_logs::RptHead head;
      if (auto bytes = access.read_head(log_folder / entry.name))
        head = game_logs::parse_dayz_command_line(platform::to_utf8_lossy(*bytes));
      cache.insert_or_assign(name, CachedRpt{mtime, entry.size, std::move(head)});
      changed = true;
    }
    order.emplace_back(std::move(name), mtime);
  }
  changed = std::erase_if(cache, [&](const auto& e) { return !listed.contains(e.first); }) > 0 || changed;
  if (changed) write_in_place(cache_file, rpt_cache_text(cache));

  std::vector<LogRecord> records;
  records.reserve(order.size());
  for (const auto& [name, mtime] : order) records.push_back({&cache.at(name).head, mtime});
  return build_history(records, names, access.canonical);
}

ModsHistory read_mods_history(mods::ModsState& state, const std::optional<fs::path>& log_folder,
                              const fs::path& cache_file, std::span<const fs::path> libraries,
                              const LogAccess& access) {
  {
    std::lock_guard lock(state.history_mutex);
    if (state.history) {
      const auto age = state.mono_now() - state.history->stored;
      if (age < kHistoryFresh) return state.history->history;
    }
  }
  NamesMap names = names_from_scan(state);
  if (names.empty()) names = names_from_folders(libraries);

  ModsHistory history;
  if (log_folder) history = scan_rpt_history(*log_folder, cache_file, names, access);

  std::lock_guard lock(state.history_mutex);
  state.history = mods::StoredHistory{history, state.mono_now()};
  return history;
}

Answer mods_history_command(const CallContext& ctx) {
  AppState& app = ctx.state();
  const LocalSystem sys = local_system();
  std::optional<fs::path> prefix;
  // <pfx>/drive_c/users/steamuser -> <pfx>
  if (auto user = dayz_prefix_user_folder(sys)) prefix = user->parent_path().parent_path().parent_path();
  LogAccess access;
  access.canonical = system_canonicaliser(prefix);
  const auto history = read_mods_history(app.mods_state, game_logs::dayz_log_dir(), app.cache_dir / kHistoryCacheFile,
                                         steam_libraries(sys), access);
  return to_json(history);
}

nlohmann::ordered_json to_json(const ModsHistory& h) {
  nlohmann::ordered_json mods = nlohmann::ordered_json::array();
  for (const auto& m : h.mods) mods.push_back({{"id", m.id}, {"at", m.at}});
  nlohmann::ordered_json servers = nlohmann::ordered_json::array();
  for (const auto& s : h.servers) servers.push_back({{"addr", s.addr}, {"at", s.at}, {"mods", s.mods}});
  nlohmann::ordered_json j;
  j["mods"] = std::move(mods);
  j["servers"] = std::move(servers);
  j["sessions"] = h.sessions;
  j["since"] = h.since ? nlohmann::ordered_json(*h.since) : nlohmann::ordered_json(nullptr);
  return j;
}

}  // namespace tarnwick::play_history
