#include "steam/steam_detect.hpp"

#include <system_error>

#include "steam/pe_version.hpp"
#include "steam/plain_text.hpp"
#include "platform/fs.hpp"
#include "platform/text.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kSteamProcessName = "steam";
constexpr std::uint64_t kTextFileLimit = 16 * 1024 * 1024;
constexpr std::string_view kFlatpakSteam = ".var/app/com.valvesoftware.Steam/.local/share/Steam";

bool is_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

fs::path canonical_or_as_written(const fs::path& p) {
  std::error_code ec;
  auto c = fs::canonical(p, ec);
  return ec ? p : c;
}

}  // namespace

nlohmann::ordered_json to_json(const SteamState& s) {
  return {{"running", s.running}, {"signedIn", s.signed_in}};
}

std::optional<std::string> read_utf8_file(const fs::path& path) {
  auto text = platform::read_file(path, kTextFileLimit);
  if (!text || !platform::is_valid_utf8(*text)) return std::nullopt;
  return text;
}

std::optional<fs::path> steam_path(const LocalSystem& sys) {
  if (!sys.home) return std::nullopt;
  for (auto link : {".steam/root", ".steam/steam"}) {
    auto p = *sys.home / link;
    if (is_dir(p)) return p;
  }
  return std::nullopt;
}
std::optional<fs::path> steam_path() { return steam_path(local_system()); }

SteamState steam_state(const LocalSystem& sys) {
  if (!sys.home) return {};
  auto text = read_utf8_file(*sys.home / ".steam" / "registry.vdf");
  if (!text) return {};
  auto reg = steam_registry_from_vdf(*text);
  if (!reg.pid || *reg.pid == 0) return {};
  SteamState st;
  for (const auto& p : sys.processes ? sys.processes() : std::vector<platform::ProcessEntry>{}) {
    if (p.pid == *reg.pid && ascii_iequals(p.name, kSteamProcessName)) {
      st.running = true;
      break;
    }
  }
  st.signed_in = st.running && reg.active_user && *reg.active_user != 0;
  return st;
}
SteamState steam_state() { return steam_state(local_system()); }

std::vector<fs::path> steam_libraries(const LocalSystem& sys) {
  std::vector<fs::path> roots;
  if (auto p = steam_path(sys)) roots.push_back(*p);
  if (sys.home) {
    roots.push_back(*sys.home / ".local/share/Steam");
    roots.push_back(*sys.home / kFlatpakSteam);
  }
  std::vector<fs::path> candidates;
  for (const auto& root : roots) {
    if (!is_dir(root)) continue;
    candidates.push_back(root);
    if (auto text = read_utf8_file(root / "steamapps" / "libraryfolders.vdf"))
      for (auto& p : library_paths_from_vdf(*text)) candidates.emplace_back(std::move(p));
  }
  std::vector<fs::path> out;
  for (const auto& c : candidates) {
    auto canon = canonical_or_as_written(c);
    bool seen = false;
    for (const auto& o : out) seen = seen || o.native() == canon.native();
    if (!seen) out.push_back(std::move(canon));
  }
  return out;
}
std::vector<fs::path> steam_libraries() { return steam_libraries(local_system()); }

std::optional<fs::path> find_dayz_folder(std::span<const fs::path> libraries) {
  for (const auto& lib : libraries) {
    auto folder = lib / "steamapps" / "common" / "DayZ";
    std::error_code ec;
    if (fs::is_regular_file(folder / kDayzExe, ec)) return folder;
  }
  return std::nullopt;
}

std::optional<fs::path> dayz_prefix_user_folder(const LocalSystem& sys) {
  const auto libraries = steam_libraries(sys);
  auto dayz = find_dayz_folder(libraries);
  if (!dayz) return std::nullopt;
  // <library>/steamapps/common/DayZ -> <library>/steamapps
  const fs::path steamapps = dayz->parent_path().parent_path();
  return steamapps / "compatdata" / std::to_string(kDayzAppId) / "pfx" / "drive_c" / "users" / "steamuser";
}

std::optional<std::string> game_version(const fs::path& exe) {
  auto v = pe_file_version(exe);
  if (!v) return std::nullopt;
  return version_text(*v);
}

std::vector<std::pair<std::uint64_t, fs::path>> workshop_id_folders(const fs::path& folder) {
  std::vector<std::pair<std::uint64_t, fs::path>> ids;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    auto st = it->symlink_status(sec);
    if (sec || !fs::is_directory(st)) continue;  // links to folders are left out too
    std::string_view name = it->path().filename().native();
    if (name.starts_with('+')) name.remove_prefix(1);
    if (auto id = parse_u64(name)) ids.emplace_back(*id, it->path());
  }
  return ids;
}

std::vector<std::uint64_t> installed_ids_in_folder(const fs::path& folder) {
  std::vector<std::uint64_t> ids;
  for (auto& [id, path] : workshop_id_folders(folder)) ids.push_back(id);
  return ids;
}

}  // namespace tarnwick
