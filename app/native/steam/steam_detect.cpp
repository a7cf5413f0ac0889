#include "steam/steam_detect.hpp"

#include <algorithm>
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
// Where a Steam keeps itself below its home: the native one below the
// user's, the Flatpak one below its data folder, which its sandbox sees as
// the home.
constexpr std::string_view kSteamRootInHome = ".local/share/Steam";
constexpr std::string_view kRegistryInHome = ".steam/registry.vdf";
// Flatpak's installation for this user where nothing moves it: below the
// home (flatpak(1)).
constexpr std::string_view kFlatpakUserInstallation = ".local/share/flatpak";

using Processes = std::vector<platform::ProcessEntry>;

bool is_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

fs::path canonical_or_as_written(const fs::path& p) {
  std::error_code ec;
  auto c = fs::canonical(p, ec);
  return ec ? p : c;
}

Processes processes_of(const LocalSystem& sys) { return sys.processes ? sys.processes() : Processes{}; }

// The part of `p` below `base`, compared component by component; nothing
// when `p` is not below it (or is it).
std::optional<fs::path> part_below(const fs::path& p, const fs::path& base) {
  const fs::path a = p.lexically_normal(), b = base.lexically_normal();
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty() && std::next(bi) == b.end()) break;  // a trailing "/" on the base
    if (ai == a.end() || *ai != *bi) return std::nullopt;
  }
  fs::path rest;
  for (; ai != a.end(); ++ai) rest /= *ai;
  if (rest.empty() || rest == ".") return std::nullopt;
  return rest;
}

// A Steam's registry.vdf below the home it sees; an empty record when it
// can't be read.
SteamRegistry registry_below(const fs::path& steam_home) {
  auto text = read_utf8_file(steam_home / kRegistryInHome);
  return text ? steam_registry_from_vdf(*text) : SteamRegistry{};
}

SteamState state_of(bool running, const SteamRegistry& reg) {
  return {running, running && reg.active_user && *reg.active_user != 0};
}

// The native Steam's own process: the live one called steam that its
// registry.vdf names.
std::optional<std::uint32_t> native_steam_pid(const SteamRegistry& reg, const Processes& procs) {
  if (!reg.pid || *reg.pid == 0) return std::nullopt;
  for (const auto& p : procs)
    if (p.pid == *reg.pid && ascii_iequals(p.name, kSteamProcessName)) return p.pid;
  return std::nullopt;
}

SteamState native_state(const LocalSystem& sys, const Processes& procs) {
  if (!sys.home) return {};
  const auto reg = registry_below(*sys.home);
  return state_of(native_steam_pid(reg, procs).has_value(), reg);
}

SteamState flatpak_state(const LocalSystem& sys, const Processes& procs) {
  if (!sys.home || !sys.user_id) return {};
  // The recorded pid counts in the sandbox's own PID namespace, so it can't
  // be looked up here; that it is there at all says Steam recorded a run.
  const auto reg = registry_below(flatpak_steam_data(*sys.home));
  if (!reg.pid || *reg.pid == 0) return {};
  const auto native = native_steam_pid(registry_below(*sys.home), procs);
  bool running = false;
  for (const auto& p : procs)
    running = running || (ascii_iequals(p.name, kSteamProcessName) && p.uid == sys.user_id &&
                          (!native || p.pid != *native));
  return state_of(running, reg);
}

std::optional<fs::path> dayz_folder_in(const fs::path& library) {
  auto folder = library / "steamapps" / "common" / "DayZ";
  std::error_code ec;
  if (fs::is_regular_file(folder / kDayzExe, ec)) return folder;
  return std::nullopt;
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

fs::path flatpak_steam_data(const fs::path& home) { return home / ".var" / "app" / kFlatpakSteamId; }

std::optional<fs::path> steam_path(const LocalSystem& sys) {
  if (!sys.home) return std::nullopt;
  for (auto link : {".steam/root", ".steam/steam"}) {
    auto p = *sys.home / link;
    if (is_dir(p)) return p;
  }
  return std::nullopt;
}
std::optional<fs::path> steam_path() { return steam_path(local_system()); }

std::optional<fs::path> steam_root(const LocalSystem& sys, SteamKind steam) {
  if (!sys.home) return std::nullopt;
  if (steam == SteamKind::kNative)
    if (auto p = steam_path(sys)) return p;
  auto root = (steam == SteamKind::kNative ? *sys.home : flatpak_steam_data(*sys.home)) / kSteamRootInHome;
  if (is_dir(root)) return root;
  return std::nullopt;
}

bool flatpak_steam_installed(const LocalSystem& sys) {
  std::vector<fs::path> installations;
  if (sys.flatpak_user_installation) installations.push_back(*sys.flatpak_user_installation);
  else if (sys.home) installations.push_back(*sys.home / kFlatpakUserInstallation);
  if (sys.flatpak_system_installation) installations.push_back(*sys.flatpak_system_installation);
  // An installed app's folder holds the link "current" to its <arch>/<branch>,
  // which `flatpak run` without a branch starts, and there the link "active"
  // to the deployed commit (Flatpak's own layout, flatpak/flatpak's wiki
  // "Filesystem"). Uninstalling takes the links away: folders left behind,
  // as after an uninstall that failed halfway (flatpak/flatpak #6130), don't
  // count.
  return std::ranges::any_of(installations, [](const fs::path& installation) {
    return is_dir(installation / "app" / kFlatpakSteamId / "current" / "active");
  });
}

SteamPair installed_steams(const LocalSystem& sys) {
  const bool native_command = sys.program_found && sys.program_found(steam_program(SteamKind::kNative));
  return {steam_root(sys, SteamKind::kNative).has_value() || native_command,
          steam_root(sys, SteamKind::kFlatpak).has_value() || flatpak_steam_installed(sys)};
}

SteamState steam_state(const LocalSystem& sys) {
  const LocalSystem once = reading_processes_once(sys);
  return steam_state(once, steam_of(dayz_steam(once)));
}

SteamState steam_state(const LocalSystem& sys, std::optional<SteamKind> holder) {
  const Processes procs = processes_of(sys);
  if (holder == SteamKind::kFlatpak) return flatpak_state(sys, procs);
  const SteamState native = native_state(sys, procs);
  if (holder == SteamKind::kNative || native.running) return native;
  return flatpak_state(sys, procs);
}
SteamState steam_state() { return steam_state(local_system()); }

SteamPair running_steams(const LocalSystem& sys) {
  const Processes procs = processes_of(sys);
  return {native_state(sys, procs).running, flatpak_state(sys, procs).running};
}

bool SteamLibrary::listed_by(SteamKind steam) const { return std::ranges::find(steams, steam) != steams.end(); }

fs::path flatpak_host_path(const fs::path& seen_inside, const fs::path& home) {
  const fs::path data = flatpak_steam_data(home);
  for (const fs::path& h : {home, canonical_or_as_written(home)}) {
    const auto rest = part_below(seen_inside, h);
    if (!rest) continue;
    // The data folder itself is mounted at its own path inside as well.
    if (part_below(seen_inside, data)) return seen_inside;
    const fs::path mapped = data / *rest;
    return is_dir(mapped) || !is_dir(seen_inside) ? mapped : seen_inside;
  }
  return seen_inside;
}

std::vector<SteamLibrary> steam_library_list(const LocalSystem& sys) {
  struct Listed {
    fs::path path;
    SteamKind steam;
  };
  std::vector<Listed> roots;
  if (auto p = steam_path(sys)) roots.push_back({*p, SteamKind::kNative});
  if (sys.home) {
    roots.push_back({*sys.home / kSteamRootInHome, SteamKind::kNative});
    roots.push_back({flatpak_steam_data(*sys.home) / kSteamRootInHome, SteamKind::kFlatpak});
  }
  std::vector<Listed> candidates;
  for (const auto& root : roots) {
    if (!is_dir(root.path)) continue;
    candidates.push_back(root);
    if (auto text = read_utf8_file(root.path / "steamapps" / "libraryfolders.vdf"))
      for (auto& p : library_paths_from_vdf(*text)) {
        fs::path listed(std::move(p));
        if (root.steam == SteamKind::kFlatpak) listed = flatpak_host_path(listed, *sys.home);
        candidates.push_back({std::move(listed), root.steam});
      }
  }
  std::vector<SteamLibrary> out;
  for (const auto& c : candidates) {
    auto canon = canonical_or_as_written(c.path);
    auto same = std::ranges::find_if(out, [&](const SteamLibrary& o) { return o.path.native() == canon.native(); });
    if (same == out.end()) out.push_back({std::move(canon), {c.steam}});
    else if (!same->listed_by(c.steam)) same->steams.push_back(c.steam);
  }
  return out;
}

std::vector<fs::path> library_paths(std::span<const SteamLibrary> libraries) {
  std::vector<fs::path> out;
  for (const auto& lib : libraries) out.push_back(lib.path);
  return out;
}

std::vector<fs::path> steam_libraries(const LocalSystem& sys) { return library_paths(steam_library_list(sys)); }
std::vector<fs::path> steam_libraries() { return steam_libraries(local_system()); }

std::optional<fs::path> find_dayz_folder(std::span<const fs::path> libraries) {
  for (const auto& lib : libraries)
    if (auto folder = dayz_folder_in(lib)) return folder;
  return std::nullopt;
}

SteamKind shared_library_holder(SteamPair running, SteamPair commands) {
  if (running.native || running.flatpak) return running.native ? SteamKind::kNative : SteamKind::kFlatpak;
  return commands.flatpak && !commands.native ? SteamKind::kFlatpak : SteamKind::kNative;
}

SteamKind shared_library_holder(const LocalSystem& sys) {
  const auto at_hand = [&sys](SteamKind steam) {
    return sys.program_found && sys.program_found(steam_program(steam));
  };
  return shared_library_holder(running_steams(sys), {at_hand(SteamKind::kNative), at_hand(SteamKind::kFlatpak)});
}

std::vector<fs::path> libraries_of(std::span<const SteamLibrary> libraries, SteamKind steam) {
  std::vector<fs::path> out;
  for (const auto& lib : libraries)
    if (lib.listed_by(steam)) out.push_back(lib.path);
  return out;
}

std::vector<fs::path> dayz_libraries(std::span<const SteamLibrary> libraries, std::optional<SteamKind> holder) {
  return holder ? libraries_of(libraries, *holder) : library_paths(libraries);
}

std::optional<DayzInstall> find_dayz(std::span<const SteamLibrary> libraries,
                                     const std::function<SteamKind()>& shared_holder) {
  for (const auto& lib : libraries) {
    auto folder = dayz_folder_in(lib.path);
    if (!folder) continue;
    const bool native = lib.listed_by(SteamKind::kNative), flatpak = lib.listed_by(SteamKind::kFlatpak);
    const SteamKind holder = native && flatpak ? shared_holder()
                             : flatpak         ? SteamKind::kFlatpak
                                               : SteamKind::kNative;
    return DayzInstall{{holder, native && flatpak}, std::move(*folder), dayz_libraries(libraries, holder)};
  }
  return std::nullopt;
}

std::optional<DayzInstall> find_dayz(const LocalSystem& sys) {
  return find_dayz(steam_library_list(sys), [&sys] { return shared_library_holder(sys); });
}

std::optional<DayzSteam> dayz_steam(const LocalSystem& sys) {
  auto dayz = find_dayz(sys);
  if (!dayz) return std::nullopt;
  return dayz->holder;
}

std::optional<SteamKind> steam_of(const std::optional<DayzSteam>& dayz) {
  if (!dayz) return std::nullopt;
  return dayz->steam;
}

bool helper_reaches(const std::optional<DayzSteam>& dayz) { return !dayz || dayz->steam == kHelperSteam; }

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
