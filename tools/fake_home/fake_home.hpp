#pragma once
// Lays out a fake user home with Steam, its libraries, Workshop items, DayZ
// and DayZ's Proton prefix, so that detection, profiles and window settings
// can be tested, and the application demonstrated, without the real things.
// Every piece is one call; `build_standard_home` makes the usual scene.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fake_home/pe_image.hpp"

namespace tarnwick::fake {

namespace fs = std::filesystem;

struct WorkshopItem {
  std::uint64_t id = 0;
  // The name in its mod.cpp and meta.cpp; empty: "Workshop item {id}", as the
  // simulated Steam names items it has no title for.
  std::string title;
  // Written into appworkshop_221100.acf under WorkshopItemDetails unless
  // `in_manifest` is false.
  std::string manifest = "5000000000000000001";
  std::optional<std::string> latest_manifest;
  std::uint64_t timeupdated = 1700000000;
  std::optional<std::uint64_t> latest_timeupdated;
  bool in_manifest = true;
  // The size in the manifest, which its game file holds (a hole, so a large
  // mod takes no room); a damaged or unfinished item's game file holds only
  // half of it.
  std::uint64_t size = 1024;
  // Cut short after Steam installed it, behind Steam's back: Steam still has
  // the item subscribed, installed and current, and knows nothing of it.
  bool damaged = false;
  // A download Steam knows is unfinished (an update cut off part-way): Steam
  // has the item as needing an update, and fetches it when asked.
  bool unfinished = false;
};

// An item of the Workshop that the simulated Steam downloads as Steam would:
// its title, its size and the time of its newest version.
struct WorkshopOffer {
  std::uint64_t id = 0;
  std::string title;
  std::uint64_t bytes = 0;
  std::uint64_t time_updated = 0;
};

struct LoginUser {
  std::string steam_id = "76561198000000001";
  std::optional<std::string> persona;
  bool most_recent = false;
};

// A fresh folder under the system's temporary folder, removed with everything
// in it when the value goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Creates parent folders and writes the bytes.
void write_file(const fs::path& path, std::string_view bytes);

// A file of `size` bytes that takes no room on disk (a hole).
void write_sparse_file(const fs::path& path, std::uint64_t size);

class FakeHome {
 public:
  // `seen_as`: where Steam itself sees `home`, for the paths it writes into
  // its files and links; the Flatpak Steam sees its data folder
  // (~/.var/app/com.valvesoftware.Steam) as the user's home. Empty: `home`.
  explicit FakeHome(fs::path home, fs::path seen_as = {});

  const fs::path& home() const { return home_; }
  // Steam's install folder, ~/.local/share/Steam.
  fs::path steam_root() const { return home_ / ".local/share/Steam"; }

  // The root folder with steamapps, and ~/.steam/root and ~/.steam/steam
  // pointing at it as Steam's own installer leaves them.
  void install_steam();
  // ~/.steam/registry.vdf with Steam's running pid and signed-in account.
  void write_registry(std::optional<std::uint32_t> pid, std::optional<std::uint32_t> active_user);
  // The root's steamapps/libraryfolders.vdf, listing the root and `extra`.
  void write_library_folders(std::span<const fs::path> extra);
  void write_login_users(std::span<const LoginUser> users);

  // A second library folder below the home (home/<name>), with steamapps.
  fs::path add_library(std::string_view name);
  // Content folders (mod.cpp, meta.cpp and one addon, as a Workshop mod has)
  // and the library's Workshop manifest.
  void add_workshop_items(const fs::path& library, std::span<const WorkshopItem> items);
  // steamapps/common/DayZ with a DayZ_x64.exe carrying `version`.
  fs::path install_dayz(const fs::path& library, const ExeVersion& version = {});
  // The Documents folder of DayZ's Proton prefix in `library`.
  static fs::path documents(const fs::path& library);
  // A profile's settings file in the main profile folder (or in
  // "DayZ Other Profiles/<other_folder>"), with a playerName line when given.
  fs::path add_profile(const fs::path& library, std::string_view name,
                       std::optional<std::string_view> player_name,
                       std::optional<std::string_view> other_folder = std::nullopt);
  fs::path write_dayz_cfg(const fs::path& library, std::string_view text);

 private:
  // A path below the home as Steam writes it.
  fs::path seen(const fs::path& p) const;

  fs::path home_;
  fs::path seen_as_;
};

// An app as `flatpak install` deploys it into an installation folder
// (~/.local/share/flatpak for the user, /var/lib/flatpak for the system), laid
// out as Flatpak's wiki ("Filesystem") shows it: the deployed commit in
// app/<id>/<arch>/<branch>/<commit> with the app's metadata and files, the
// link "active" to it beside it, and app/<id>/current linking to
// <arch>/<branch>. Answers the commit's folder.
fs::path deploy_flatpak_app(const fs::path& installation, std::string_view app_id);

// The title of an item as the fake home and the simulated Steam give it.
std::string workshop_title(const WorkshopItem& item);

// A scenario for the simulated Steam (libs/vestrel-steam) that matches a
// library: the library named, so that finished downloads land in it, the
// items already there installed and subscribed (an unfinished one as needing
// an update; a damaged one as Steam left it, current), the simulation's state kept in
// `state_file`. The offered items download with their own title, size and
// version; other ids as the scenario's default item does.
void write_sim_scenario(const fs::path& file, const fs::path& library, std::span<const WorkshopItem> installed,
                        const fs::path& state_file, double time_scale = 10,
                        std::span<const WorkshopOffer> offers = {});

// The content manifest id of the version updated at `time`, as the simulated
// Steam and the dev backend's stand-in for the Steam Web API name it.
std::string manifest_id(std::uint64_t time);

struct SceneOptions {
  std::optional<ExeVersion> dayz = ExeVersion{};  // nothing: DayZ not installed
  std::optional<std::string> persona = "Survivor Sam";
  std::optional<std::uint32_t> steam_pid;  // written into registry.vdf; 0 when absent
  std::uint32_t active_user = 0;
  std::optional<std::string> player_name = "Sam";
  std::vector<WorkshopItem> workshop = {
      {.id = 1559212036, .title = "Community Framework"},
      {.id = 1564026768, .title = "Code Lock", .latest_manifest = "5000000000000000002"},
  };
  // What the simulated Steam's Workshop offers besides (with `steam_sim`).
  std::vector<WorkshopOffer> offers;
  // Also write a matching scenario for the simulated Steam here (its state
  // file beside it).
  std::optional<fs::path> steam_sim;
  // Also lay out the installed-mods fixture (mods_fixture.hpp), its staging
  // times counted from the moment of building.
  bool mods_fixture = false;
  // The Flathub Steam instead: everything below its data folder
  // ~/.var/app/com.valvesoftware.Steam, laid out as its sandbox sees it (its
  // files name that folder as the home), and no native Steam.
  bool flatpak = false;
  // Both Steams: the Flathub one holding DayZ and the Workshop items, as with
  // `flatpak`, and a native Steam besides, whose own library holds the same
  // items, all current, and `native_only` as well. `steam_pid` goes into the
  // Flatpak Steam's registry.vdf, `native_steam_pid` into the native one's.
  bool both = false;
  std::optional<std::uint32_t> native_steam_pid;
  std::vector<WorkshopItem> native_only = {{.id = 3000000002, .title = "Native Only Vehicles"}};
  // With `both`: DayZ and the Workshop items in the native Steam's library
  // instead, and the Flatpak Steam's library holding the same items, all
  // current, and `flatpak_only` as well; `steam_sim` then names the native
  // library. The pids go where `both` puts them.
  bool dayz_in_native = false;
  std::vector<WorkshopItem> flatpak_only = {{.id = 3000000003, .title = "Flatpak Only Weapons"}};
};

struct Scene {
  fs::path home;
  fs::path steam_root;
  fs::path library;   // the second library, which holds DayZ and the Workshop items
  fs::path dayz;      // the DayZ folder (empty when not installed)
  fs::path documents;
  fs::path other_library;  // with `both`: the second library of the Steam that doesn't hold DayZ
};

// Steam in ~/.local/share/Steam, a second library "SteamLibrary" listed in
// libraryfolders.vdf, DayZ and the Workshop items in that second library,
// loginusers.vdf, registry.vdf, one main profile and a DayZ.cfg at 1280 x 720.
// With `flatpak`, the same below the Flatpak Steam's data folder; with
// `both`, also a native Steam with a library of its own (or, with
// `dayz_in_native`, the native Steam holding DayZ and the Flatpak one beside).
Scene build_standard_home(const fs::path& home, const SceneOptions& options = {});

// "A.B.C.D", each a number up to 65535.
std::optional<ExeVersion> parse_exe_version(std::string_view text);

// Takes the scene from a demo world (tools/demo_world/world.json): DayZ's
// version, the installed Workshop items with their versions, and every mod
// of the world as the Workshop's offer. Throws on a world it can't read.
void apply_world(std::string_view world_json, SceneOptions& options);

}  // namespace tarnwick::fake
