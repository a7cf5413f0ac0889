#include "steam/local_game.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "fake_home/fake_home.hpp"
#include "fake_home/fake_system.hpp"

namespace {

namespace fs = std::filesystem;
using tarnwick::fake::FakeHome;
using tarnwick::fake::SceneOptions;
using tarnwick::fake::fake_system;
using tarnwick::fake::TempDir;
using tarnwick::fake::WorkshopItem;


TEST(LocalGameStatus, ReportsTheWholeInstallationInOrder) {
  TempDir dir;
  SceneOptions o;
  o.steam_pid = 4242;
  o.active_user = 7;
  o.persona = "Survivor Sam";
  o.workshop = {
      {.id = 300, .manifest = "1", .latest_manifest = "2"},                    // outdated by manifest
      {.id = 20, .manifest = "0", .timeupdated = 5, .latest_timeupdated = 9},  // outdated by time
      {.id = 1000, .manifest = "1", .latest_manifest = "1"},                   // current
      {.id = 4, .in_manifest = false},                                         // never outdated
  };
  auto scene = tarnwick::fake::build_standard_home(dir.path(), o);
  auto g = tarnwick::local_game_status(fake_system(dir.path(), {{4242, "steam"}}));
  auto json = tarnwick::to_json(g);
  EXPECT_EQ(json.dump(),
            nlohmann::ordered_json({{"dayzPath", fs::canonical(scene.dayz).string()},
                                    {"gameVersion", "1.26.0"},
                                    {"installedMods", {4, 20, 300, 1000}},
                                    {"outdatedMods", {20, 300}},
                                    {"damagedMods", nlohmann::ordered_json::array()},
                                    {"steamRunning", true},
                                    {"steamSignedIn", true},
                                    {"personaName", "Survivor Sam"},
                                    {"steamInstalled", true},
                                    {"steamFirstStart", false}})
                .dump());
}

// The page tells a Steam that is only stopped (Start Steam) from none at all
// (install one), whichever Steam it is and whether or not it holds DayZ.
TEST(LocalGameStatus, SaysWhetherASteamIsInstalledRunningOrNot) {
  struct Case {
    const char* what;
    bool flatpak, both, dayz, running;
    bool want_installed;
  };
  const Case cases[] = {
      {"the native Steam, stopped", false, false, true, false, true},
      {"the native Steam, running", false, false, true, true, true},
      {"the native Steam without DayZ, stopped", false, false, false, false, true},
      {"the Flatpak Steam alone, stopped", true, false, true, false, true},
      {"both Steams, stopped", false, true, true, false, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    SceneOptions o;
    o.flatpak = c.flatpak;
    o.both = c.both;
    if (!c.dayz) o.dayz.reset();
    if (c.running) o.steam_pid = 4242;
    tarnwick::fake::build_standard_home(dir.path(), o);
    const auto g = tarnwick::local_game_status(fake_system(dir.path(), {{4242, "steam"}}));
    EXPECT_EQ(g.steam_installed, c.want_installed) << c.what;
    EXPECT_EQ(g.steam_running, c.running) << c.what;
    EXPECT_EQ(tarnwick::to_json(g)["steamInstalled"], c.want_installed) << c.what;
  }
}

// Steam makes its folder on its first start: a Steam installed from the
// distribution's packages (its steam command) or from Flathub, and never
// started, is one to start, not one to install, and its first start takes
// minutes. Whether it is a first start goes by the Steam Start Steam starts.
TEST(LocalGameStatus, ASteamNeverStartedIsInstalled) {
  const struct {
    const char* what;
    std::vector<std::string> on_path;
    bool flathub_for_user, flathub_for_system, native_started;
    bool want_installed, want_first_start;
  } cases[] = {
      {"no Steam folder, the steam command on PATH", {"steam"}, false, false, false, true, true},
      {"the Flathub Steam installed for the user", {"flatpak"}, true, false, false, true, true},
      {"the Flathub Steam installed for the system", {"flatpak"}, false, true, false, true, true},
      {"neither", {"flatpak"}, false, false, false, false, false},
      {"the native Steam started before, the Flathub one never", {"steam", "flatpak"}, true, false, true, true, false},
      {"the native Steam started before, without its command", {"flatpak"}, false, false, true, true, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path home = dir.path() / "home", system = dir.path() / "system";
    fs::create_directories(home);
    if (c.flathub_for_user) tarnwick::fake::deploy_flatpak_app(home / ".local/share/flatpak", "com.valvesoftware.Steam");
    if (c.flathub_for_system) tarnwick::fake::deploy_flatpak_app(system, "com.valvesoftware.Steam");
    if (c.native_started) fs::create_directories(home / ".local/share/Steam");
    auto sys = fake_system(home);
    sys.program_found = [&](std::string_view program) { return std::ranges::count(c.on_path, program) > 0; };
    sys.flatpak_system_installation = system;
    const auto g = tarnwick::local_game_status(sys);
    EXPECT_EQ(g.steam_installed, c.want_installed) << c.what;
    EXPECT_FALSE(g.steam_running) << c.what;
    EXPECT_EQ(tarnwick::to_json(g)["steamInstalled"], c.want_installed) << c.what;
    EXPECT_EQ(tarnwick::to_json(g)["steamFirstStart"], c.want_first_start) << c.what;
  }
}

// With both Steams the page's join decisions follow the Steam that holds
// DayZ: a mod only the other Steam's library has is not installed, and one
// outdated there but current here is current. Without DayZ every library
// counts, the first copy of a mod deciding.
TEST(LocalGameStatus, WithBothSteamsTheModsAreThoseOfTheSteamHoldingDayz) {
  TempDir dir;
  SceneOptions o;
  o.both = true;
  o.steam_pid = 2;  // the sandbox's own pid
  o.native_steam_pid = 4242;
  o.active_user = 7;
  o.workshop = {{.id = 20, .manifest = "1", .latest_manifest = "2"}, {.id = 30}};
  o.native_only = {{.id = 40}};
  auto scene = tarnwick::fake::build_standard_home(dir.path(), o);
  const auto sys = fake_system(dir.path(), {{4242, "steam", tarnwick::fake::kFakeUserId},
                                            {51234, "steam", tarnwick::fake::kFakeUserId}});
  auto g = tarnwick::local_game_status(sys);
  EXPECT_EQ(g.dayz_path, fs::canonical(scene.dayz).string());
  EXPECT_EQ(g.installed_mods, (std::vector<std::uint64_t>{20, 30}));
  EXPECT_EQ(g.outdated_mods, (std::vector<std::uint64_t>{20}));
  EXPECT_TRUE(g.steam_running);
  EXPECT_TRUE(g.steam_signed_in);

  fs::remove_all(scene.dayz);
  g = tarnwick::local_game_status(sys);
  EXPECT_FALSE(g.dayz_path);
  EXPECT_EQ(g.installed_mods, (std::vector<std::uint64_t>{20, 30, 40}));
  EXPECT_TRUE(g.outdated_mods.empty());  // the native library, listed first, has 20 current
}

// The damaged mods are asked for the mods that decide a join: those of the
// Steam holding DayZ.
TEST(LocalGameStatus, DamagedModsAreAskedForTheModsOfTheSteamHoldingDayz) {
  TempDir dir;
  SceneOptions o;
  o.both = true;
  o.steam_pid = 2;
  o.native_steam_pid = 4242;
  o.workshop = {{.id = 20}, {.id = 30}};
  o.native_only = {{.id = 40}};
  tarnwick::fake::build_standard_home(dir.path(), o);
  const auto sys = fake_system(dir.path(), {{4242, "steam", tarnwick::fake::kFakeUserId},
                                            {51234, "steam", tarnwick::fake::kFakeUserId}});
  std::vector<std::uint64_t> asked;
  auto g = tarnwick::local_game_status(sys, [&](std::span<const fs::path>, const tarnwick::mods::InstalledItems& items) {
    for (const auto& [id, item] : items) asked.push_back(id);
    return std::vector<std::uint64_t>{30};
  });
  std::ranges::sort(asked);
  EXPECT_EQ(asked, (std::vector<std::uint64_t>{20, 30}));
  EXPECT_EQ(g.damaged_mods, (std::vector<std::uint64_t>{30}));
  EXPECT_EQ(tarnwick::to_json(g)["damagedMods"], nlohmann::ordered_json({30}));
}

// The persona is that of the account signed in to the Steam that holds
// DayZ; the other Steam's most recent account may be someone else's.
TEST(LocalGameStatus, WithBothSteamsThePersonaIsThatOfTheSteamHoldingDayz) {
  TempDir dir;
  SceneOptions o;
  o.both = true;
  o.persona = "Flatpak Sam";
  auto scene = tarnwick::fake::build_standard_home(dir.path(), o);
  tarnwick::fake::write_file(dir.path() / ".local/share/Steam/config/loginusers.vdf",
                             "\"users\"\n{\n\t\"1\"\n\t{\n\t\t\"PersonaName\"\t\t\"Native Kim\"\n"
                             "\t\t\"MostRecent\"\t\t\"1\"\n\t}\n}\n");
  EXPECT_EQ(tarnwick::local_game_status(fake_system(dir.path())).persona_name, "Flatpak Sam");
  fs::remove_all(scene.dayz);  // DayZ nowhere: the native Steam's account, as before
  EXPECT_EQ(tarnwick::local_game_status(fake_system(dir.path())).persona_name, "Native Kim");
}

TEST(LocalGameStatus, NoSteamGivesNullsEmptyListsAndFalse) {
  TempDir dir;
  auto json = tarnwick::to_json(tarnwick::local_game_status(fake_system(dir.path())));
  EXPECT_EQ(json.dump(),
            R"({"dayzPath":null,"gameVersion":null,"installedMods":[],"outdatedMods":[],"damagedMods":[],)"
            R"("steamRunning":false,"steamSignedIn":false,"personaName":null,"steamInstalled":false,"steamFirstStart":false})");
}

TEST(LocalGameStatus, SteamWithoutDayzStillListsMods) {
  TempDir dir;
  SceneOptions o;
  o.dayz.reset();
  tarnwick::fake::build_standard_home(dir.path(), o);
  auto g = tarnwick::local_game_status(fake_system(dir.path()));
  EXPECT_FALSE(g.dayz_path);
  EXPECT_FALSE(g.game_version);
  EXPECT_EQ(g.installed_mods, (std::vector<std::uint64_t>{1559212036, 1564026768}));
  EXPECT_EQ(g.outdated_mods, (std::vector<std::uint64_t>{1564026768}));
}

TEST(LocalGameStatus, CorruptProgramGivesAFolderButNoVersion) {
  TempDir dir;
  auto scene = tarnwick::fake::build_standard_home(dir.path());
  tarnwick::fake::write_file(scene.dayz / "DayZ_x64.exe", "MZ");
  auto g = tarnwick::local_game_status(fake_system(dir.path()));
  EXPECT_TRUE(g.dayz_path);
  EXPECT_FALSE(g.game_version);
}

TEST(LocalGameStatus, WithoutSteamsLinkThePersonaComesFromTheFirstLibrary) {
  TempDir dir;
  auto scene = tarnwick::fake::build_standard_home(dir.path());
  fs::remove(dir.path() / ".steam/root");
  fs::remove(dir.path() / ".steam/steam");
  auto g = tarnwick::local_game_status(fake_system(dir.path()));
  EXPECT_EQ(g.persona_name, "Survivor Sam");
  fs::remove(scene.steam_root / "config/loginusers.vdf");
  EXPECT_FALSE(tarnwick::local_game_status(fake_system(dir.path())).persona_name);
}

}  // namespace
