#include "steam/steam_detect.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "fake_home/fake_home.hpp"
#include "fake_home/fake_system.hpp"

namespace {

namespace fs = std::filesystem;
using tarnwick::LocalSystem;
using tarnwick::fake::FakeHome;
using tarnwick::fake::fake_system;
using tarnwick::fake::TempDir;
using tarnwick::fake::write_file;


TEST(LibraryPathsFromVdf, TakesOnlyQuotedPathLines) {
  const std::string text =
      "\"libraryfolders\"\r\n{\r\n"
      "\t\"0\"\r\n\t{\r\n\t\t\"path\"\t\t\"/home/bob/.local/share/Steam\"\r\n\t}\r\n"
      "\t\t\"path\"\t\t\"D:\\\\SteamLibrary\"\n"   // doubled backslashes undone
      "\t\t\"Path\"\t\t\"/other/case\"\n"          // key in other case: not a path
      "\t\t\"path\"\t\t/unquoted\n"                // value without quotes
      "\t\t\"path\"\t\t\"\n"                        // a lone quote
      "\t\t\"pathology\"\t\"/x\"\n"                 // a longer key
      "\t\t\"path\"\t\t\"\"\n"                      // empty but quoted
      "\"path\" \"/mnt/games/Steam Library\"";
  EXPECT_EQ(tarnwick::library_paths_from_vdf(text),
            (std::vector<std::string>{"/home/bob/.local/share/Steam", "D:\\SteamLibrary", "",
                                      "/mnt/games/Steam Library"}));
}

TEST(PersonaName, FirstMostRecentBlockDecides) {
  const struct {
    const char* what;
    std::string text;
    std::optional<std::string> persona;
  } cases[] = {
      {"second block is the most recent",
       "\"users\"\n{\n\"1\"\n{\n\"PersonaName\"\t\"Old\"\n\"MostRecent\"\t\"0\"\n}\n"
       "\"2\"\n{\n\"PersonaName\"\t\"Newer\"\n\"MostRecent\"\t\"1\"\n}\n}\n",
       "Newer"},
      {"most recent block without a name gives nothing, a later name notwithstanding",
       "\"1\"\n{\n\"MostRecent\"\t\"1\"\n}\n\"2\"\n{\n\"PersonaName\"\t\"Later\"\n\"MostRecent\"\t\"1\"\n}\n",
       std::nullopt},
      {"a name from an earlier block does not carry over",
       "\"1\"\n{\n\"PersonaName\"\t\"Early\"\n}\n\"2\"\n{\n\"MostRecent\"\t\"1\"\n}\n", std::nullopt},
      {"empty name", "{\n\"PersonaName\"\t\"\"\n\"MostRecent\"\t\"1\"\n}\n", std::nullopt},
      {"no most recent account", "{\n\"PersonaName\"\t\"Nobody\"\n}\n", std::nullopt},
      {"MostRecent other than 1 leaves the flag", "{\n\"PersonaName\"\t\"A\"\n\"MostRecent\"\t\"true\"\n}\n",
       std::nullopt},
      {"escapes are kept as written", "{\n\"PersonaName\"\t\"a\\\\b\"\n\"MostRecent\"\t\"1\"\n}\n",
       "a\\\\b"},
      {"40 characters are cut to 32, by characters not bytes",
       "{\n\"PersonaName\"\t\"" + std::string(20, 'a') + std::string(10, 'b') +
           "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\"\n"
           "\"MostRecent\"\t\"1\"\n}\n",
       std::string(20, 'a') + std::string(10, 'b') + "\xC3\xA9\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(tarnwick::persona_name(c.text), c.persona) << c.what;
}

TEST(SteamRegistry, ReadsPidAndActiveUser) {
  TempDir dir;
  FakeHome h(dir.path());
  h.write_registry(4242, 77);
  auto reg = tarnwick::steam_registry_from_vdf(*tarnwick::read_utf8_file(dir.path() / ".steam/registry.vdf"));
  EXPECT_EQ(reg.pid, 4242u);
  EXPECT_EQ(reg.active_user, 77u);
  EXPECT_FALSE(tarnwick::steam_registry_from_vdf("\"Registry\" {").pid);
}

TEST(SteamState, RunningNeedsALiveSteamProcessWithThatPid) {
  const struct {
    const char* what;
    std::optional<std::uint32_t> pid, active_user;
    std::vector<platform::ProcessEntry> procs;
    bool running, signed_in;
  } cases[] = {
      {"steam signed in", 4242, 77, {{4242, "steam"}}, true, true},
      {"name compared without case", 4242, 77, {{4242, "STEAM"}}, true, true},
      {"no account signed in", 4242, 0, {{4242, "steam"}}, true, false},
      {"account value missing", 4242, std::nullopt, {{4242, "steam"}}, true, false},
      {"pid names another program", 4242, 77, {{4242, "steamwebhelper"}}, false, false},
      {"pid not running", 4242, 77, {{99, "steam"}}, false, false},
      {"pid 0", 0, 77, {{0, "steam"}}, false, false},
      {"no pid", std::nullopt, 77, {{4242, "steam"}}, false, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    FakeHome h(dir.path());
    h.write_registry(c.pid, c.active_user);
    auto st = tarnwick::steam_state(fake_system(dir.path(), c.procs));
    EXPECT_EQ(st.running, c.running) << c.what;
    EXPECT_EQ(st.signed_in, c.signed_in) << c.what;
  }
  TempDir empty;
  auto st = tarnwick::steam_state(fake_system(empty.path(), {{4242, "steam"}}));
  EXPECT_FALSE(st.running);
  EXPECT_EQ(tarnwick::to_json(tarnwick::SteamState{true, false}).dump(), R"({"running":true,"signedIn":false})");
}

// A home with a native Steam, a Flathub Steam or both, each with its
// registry.vdf, and DayZ in one of them (or none), or in a library both list
// (one the Flatpak Steam was granted at its host path).
enum class DayzIn { kNone, kNative, kFlatpak, kBoth, kShared };
struct Registry {
  std::uint32_t pid = 0, active_user = 0;
};

void lay_out(const fs::path& home, std::optional<Registry> native, std::optional<Registry> flatpak, DayzIn dayz) {
  const fs::path shared = home / "Shared";
  if (dayz == DayzIn::kShared) {
    FakeHome h(home);
    h.install_dayz(h.add_library("Shared"));
  }
  if (native) {
    FakeHome h(home);
    h.install_steam();
    h.write_registry(native->pid, native->active_user);
    if (dayz == DayzIn::kNative || dayz == DayzIn::kBoth) h.install_dayz(h.steam_root());
    if (dayz == DayzIn::kShared) {
      const fs::path listed[] = {shared};
      h.write_library_folders(listed);
    }
  }
  if (flatpak) {
    // As the sandbox writes them: its own files name its data folder as the home.
    FakeHome f(home / ".var/app/com.valvesoftware.Steam", home);
    f.install_steam();
    f.write_registry(flatpak->pid, flatpak->active_user);
    if (dayz == DayzIn::kFlatpak || dayz == DayzIn::kBoth) f.install_dayz(f.steam_root());
    if (dayz == DayzIn::kShared) {
      const fs::path listed[] = {shared};
      f.write_library_folders(listed);
    }
  }
}

constexpr std::uint32_t kMe = tarnwick::fake::kFakeUserId;

// Which Steam is running and signed in, which holds DayZ, and whether the
// helper can reach it. The Flatpak Steam's recorded pid is its sandbox's (2
// here), so its process is known by name and user; the native Steam's rule
// is the pid it records.
TEST(SteamState, NativeFlatpakOrBothByTheSteamThatHoldsDayz) {
  using Kind = tarnwick::SteamKind;
  const Registry native{4242, 7}, sandboxed{2, 9};
  const platform::ProcessEntry native_steam{4242, "steam", kMe}, flatpak_steam{51234, "steam", kMe};
  const struct {
    const char* what;
    std::optional<Registry> native, flatpak;
    DayzIn dayz;
    std::vector<platform::ProcessEntry> procs;
    bool running, signed_in;
    std::optional<Kind> holder;
    bool helper;
  } cases[] = {
      {"native: its pid is a live steam", native, {}, DayzIn::kNative, {native_steam}, true, true, Kind::kNative,
       true},
      {"native: any user's process will do, as before", native, {}, DayzIn::kNative, {{4242, "steam", 0}}, true,
       true, Kind::kNative, true},
      {"native: another steam than the recorded pid", native, {}, DayzIn::kNative, {{4243, "steam", kMe}}, false,
       false, Kind::kNative, true},
      {"Flatpak: a steam of this user, the sandbox's pid unknown here", {}, sandboxed, DayzIn::kFlatpak,
       {{2, "kthreadd", 0}, flatpak_steam}, true, true, Kind::kFlatpak, false},
      {"Flatpak: not signed in", {}, Registry{2, 0}, DayzIn::kFlatpak, {flatpak_steam}, true, false,
       Kind::kFlatpak, false},
      {"Flatpak: the steam is another user's", {}, sandboxed, DayzIn::kFlatpak, {{51234, "steam", kMe + 1}}, false,
       false, Kind::kFlatpak, false},
      {"Flatpak: the steam's user unknown", {}, sandboxed, DayzIn::kFlatpak, {{51234, "steam", std::nullopt}},
       false, false, Kind::kFlatpak, false},
      {"Flatpak: no steam, only its helpers", {}, sandboxed, DayzIn::kFlatpak, {{51234, "steamwebhelper", kMe}},
       false, false, Kind::kFlatpak, false},
      {"Flatpak: registry without a pid", {}, Registry{0, 9}, DayzIn::kFlatpak, {flatpak_steam}, false, false,
       Kind::kFlatpak, false},
      {"both, DayZ in the Flatpak one, only the native one runs", native, sandboxed, DayzIn::kFlatpak,
       {native_steam}, false, false, Kind::kFlatpak, false},
      {"both, DayZ in the Flatpak one, both run", native, sandboxed, DayzIn::kFlatpak,
       {native_steam, flatpak_steam}, true, true, Kind::kFlatpak, false},
      {"both, DayZ in the native one, only the Flatpak one runs", native, sandboxed, DayzIn::kNative,
       {flatpak_steam}, false, false, Kind::kNative, true},
      {"both hold DayZ: the native one, listed first", native, sandboxed, DayzIn::kBoth, {flatpak_steam}, false,
       false, Kind::kNative, true},
      {"both list DayZ's library, only the native one runs", native, sandboxed, DayzIn::kShared, {native_steam},
       true, true, Kind::kNative, true},
      {"both list DayZ's library, only the Flatpak one runs", native, sandboxed, DayzIn::kShared, {flatpak_steam},
       true, true, Kind::kFlatpak, false},
      {"both list DayZ's library, both run", native, sandboxed, DayzIn::kShared, {native_steam, flatpak_steam},
       true, true, Kind::kNative, true},
      {"both list DayZ's library, neither runs", native, sandboxed, DayzIn::kShared, {}, false, false,
       Kind::kNative, true},
      {"both, no DayZ: the Flatpak one runs", native, Registry{2, 0}, DayzIn::kNone, {flatpak_steam}, true, false,
       std::nullopt, true},
      {"both, no DayZ: the native one runs", native, sandboxed, DayzIn::kNone, {native_steam}, true, true,
       std::nullopt, true},
      {"no Steam at all", {}, {}, DayzIn::kNone, {native_steam}, false, false, std::nullopt, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    lay_out(dir.path(), c.native, c.flatpak, c.dayz);
    const auto sys = fake_system(dir.path(), c.procs);
    const auto st = tarnwick::steam_state(sys);
    EXPECT_EQ(st.running, c.running) << c.what;
    EXPECT_EQ(st.signed_in, c.signed_in) << c.what;
    EXPECT_EQ(tarnwick::steam_of(tarnwick::dayz_steam(sys)), c.holder) << c.what;
    EXPECT_EQ(tarnwick::helper_reaches(tarnwick::dayz_steam(sys)), c.helper) << c.what;
  }
  // Without knowing its own user the application takes no process for the
  // Flatpak Steam's.
  TempDir dir;
  lay_out(dir.path(), {}, sandboxed, DayzIn::kFlatpak);
  auto sys = fake_system(dir.path(), {flatpak_steam});
  sys.user_id.reset();
  EXPECT_FALSE(tarnwick::steam_state(sys).running);
}

// Detection runs on every Play and every local_game: the process list is
// read only where the Steam holding DayZ depends on it, and once for a state.
TEST(SteamState, TheProcessListIsReadOnlyWhenNeededAndOncePerCall) {
  const Registry native{4242, 7}, sandboxed{2, 9};
  const struct {
    DayzIn dayz;
    int for_holder;
  } cases[] = {{DayzIn::kNative, 0}, {DayzIn::kFlatpak, 0}, {DayzIn::kBoth, 0}, {DayzIn::kShared, 1},
               {DayzIn::kNone, 0}};
  for (const auto& c : cases) {
    TempDir dir;
    lay_out(dir.path(), native, sandboxed, c.dayz);
    int reads = 0;
    auto sys = fake_system(dir.path());
    sys.processes = [&reads] {
      ++reads;
      return std::vector<platform::ProcessEntry>{{51234, "steam", kMe}};
    };
    (void)tarnwick::dayz_steam(sys);
    EXPECT_EQ(reads, c.for_holder) << static_cast<int>(c.dayz);
    reads = 0;
    (void)tarnwick::steam_state(sys);
    EXPECT_EQ(reads, 1) << static_cast<int>(c.dayz);
  }
}

// The one that runs, the native one when both do; with neither running, the
// one whose command is at hand, the native one first (and when neither is).
TEST(SharedLibraryHolder, TheOneThatRunsElseTheOneWhoseCommandIsAtHand) {
  using Kind = tarnwick::SteamKind;
  using Pair = tarnwick::SteamPair;
  const struct {
    Pair running, commands;
    Kind holder;
  } cases[] = {
      {{true, false}, {false, true}, Kind::kNative},  {{false, true}, {true, false}, Kind::kFlatpak},
      {{true, true}, {false, true}, Kind::kNative},   {{false, false}, {true, true}, Kind::kNative},
      {{false, false}, {true, false}, Kind::kNative}, {{false, false}, {false, true}, Kind::kFlatpak},
      {{false, false}, {false, false}, Kind::kNative},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tarnwick::shared_library_holder(c.running, c.commands), c.holder)
        << c.running.native << c.running.flatpak << c.commands.native << c.commands.flatpak;
}

// On the machine: DayZ in a library both list, neither client running, and
// only flatpak on PATH: the Flatpak Steam holds it (Play and Start Steam can
// call it), and the helper can't do its jobs, which advise starting the
// native Steam. The Steam's own command is looked for by its name.
TEST(SharedLibraryHolder, WithNeitherRunningTheCommandOnPathDecides) {
  using Kind = tarnwick::SteamKind;
  const struct {
    std::vector<std::string> on_path;
    Kind holder;
  } cases[] = {{{"steam", "flatpak"}, Kind::kNative}, {{"flatpak"}, Kind::kFlatpak}, {{}, Kind::kNative}};
  for (const auto& c : cases) {
    TempDir dir;
    lay_out(dir.path(), Registry{4242, 7}, Registry{2, 9}, DayzIn::kShared);
    auto sys = fake_system(dir.path());
    std::vector<std::string> looked_up;
    sys.program_found = [&](std::string_view program) {
      looked_up.emplace_back(program);
      return std::ranges::count(c.on_path, program) > 0;
    };
    EXPECT_EQ(tarnwick::dayz_steam(sys), (tarnwick::DayzSteam{c.holder, true})) << c.on_path.size();
    EXPECT_EQ(tarnwick::helper_reaches(tarnwick::dayz_steam(sys)), c.holder == Kind::kNative);
    EXPECT_TRUE(std::ranges::count(looked_up, "flatpak") > 0 && std::ranges::count(looked_up, "steam") > 0);
  }
}

// Both Steams, each with a library of its own and one they share: DayZ's
// Steam lends the join its libraries only, in list order; DayZ in the first
// library that has it decides, the native one's before the Flatpak one's.
TEST(FindDayz, TheHoldersLibrariesServeTheJoin) {
  using Kind = tarnwick::SteamKind;
  using tarnwick::SteamLibrary;
  const fs::path n = "/n", f = "/f", s = "/s", n2 = "/n2", f2 = "/f2";
  const std::vector<SteamLibrary> list = {{n, {Kind::kNative}},
                                          {s, {Kind::kNative, Kind::kFlatpak}},
                                          {n2, {Kind::kNative}},
                                          {f, {Kind::kFlatpak}},
                                          {f2, {Kind::kFlatpak}}};
  EXPECT_EQ(tarnwick::libraries_of(list, Kind::kNative), (std::vector<fs::path>{n, s, n2}));
  EXPECT_EQ(tarnwick::libraries_of(list, Kind::kFlatpak), (std::vector<fs::path>{s, f, f2}));
  // DayZ in no library: every library's mods count.
  EXPECT_EQ(tarnwick::dayz_libraries(list, Kind::kFlatpak), (std::vector<fs::path>{s, f, f2}));
  EXPECT_EQ(tarnwick::dayz_libraries(list, std::nullopt), (std::vector<fs::path>{n, s, n2, f, f2}));

  const struct {
    const char* what;
    std::vector<const char*> dayz_in;  // of n, s, n2, f, f2
    tarnwick::SteamPair running;
    Kind holder;
    const char* folder;
    int asked;
  } cases[] = {
      {"only the Flatpak one's", {"f2"}, {true, false}, Kind::kFlatpak, "f2", 0},
      {"in both Steams' own: the native one's comes first", {"f", "n2"}, {false, true}, Kind::kNative, "n2", 0},
      {"in the shared one, only the Flatpak one runs", {"s", "f"}, {false, true}, Kind::kFlatpak, "s", 1},
      {"in the shared one, neither runs", {"s"}, {false, false}, Kind::kNative, "s", 1},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::vector<SteamLibrary> here;
    for (const auto& lib : list) here.push_back({dir.path() / lib.path.relative_path(), lib.steams});
    for (auto name : c.dayz_in) FakeHome(dir.path()).install_dayz(dir.path() / name);
    int asked = 0;
    const auto dayz = tarnwick::find_dayz(here, [&] {
      ++asked;
      return tarnwick::shared_library_holder(c.running, {});
    });
    ASSERT_TRUE(dayz) << c.what;
    EXPECT_EQ(dayz->holder.steam, c.holder) << c.what;
    EXPECT_EQ(dayz->holder.shared_library, c.asked == 1) << c.what;
    EXPECT_EQ(dayz->folder, dir.path() / c.folder / "steamapps/common/DayZ") << c.what;
    EXPECT_EQ(dayz->libraries, tarnwick::libraries_of(here, c.holder)) << c.what;
    EXPECT_EQ(asked, c.asked) << c.what;
  }
  TempDir empty;
  EXPECT_FALSE(tarnwick::find_dayz(std::vector<SteamLibrary>{{empty.path(), {Kind::kNative}}},
                                   [] { return Kind::kNative; }));
}

// Two finds of DayZ are the same only with the same holder, folder and
// libraries: a join planned on one must not pass for the other.
TEST(FindDayz, TheRecordComparesWhole) {
  using Kind = tarnwick::SteamKind;
  using tarnwick::DayzInstall;
  const DayzInstall found{{Kind::kFlatpak, true}, "/s/steamapps/common/DayZ", {"/s", "/f"}};
  EXPECT_EQ(found, found);
  DayzInstall other = found;
  other.folder = "/f/steamapps/common/DayZ";
  EXPECT_NE(other, found);
  other = found;
  other.libraries = {"/s"};
  EXPECT_NE(other, found);
  other = found;
  other.holder.shared_library = false;
  EXPECT_NE(other, found);
}

TEST(InstalledSteams, EachByItsOwnFolder) {
  const Registry some{0, 0};
  const struct {
    std::optional<Registry> native, flatpak;
    bool want_native, want_flatpak;
  } cases[] = {{some, {}, true, false}, {{}, some, false, true}, {some, some, true, true}, {{}, {}, false, false}};
  for (const auto& c : cases) {
    TempDir dir;
    lay_out(dir.path(), c.native, c.flatpak, DayzIn::kNone);
    const auto got = tarnwick::installed_steams(fake_system(dir.path()));
    EXPECT_EQ(got.native, c.want_native);
    EXPECT_EQ(got.flatpak, c.want_flatpak);
  }
  // Steam's own links gone, its folder still there.
  TempDir dir;
  lay_out(dir.path(), some, {}, DayzIn::kNone);
  fs::remove(dir.path() / ".steam/root");
  fs::remove(dir.path() / ".steam/steam");
  EXPECT_TRUE(tarnwick::installed_steams(fake_system(dir.path())).native);
  EXPECT_FALSE(tarnwick::installed_steams(LocalSystem{}).native);
}

// Steam makes its folder on its first start. Before it, the native Steam is
// its steam command on PATH, and the Flathub one the app Flatpak deployed,
// for the user or for the system: an installation whose app folder links
// "current" to a branch whose "active" link leads to the deployed files.
TEST(InstalledSteams, OneYetToStartCounts) {
  enum class Deployed { kNo, kForTheUser, kForTheSystem, kOtherApp, kNoCurrentLink, kNoActiveLink, kActiveGone };
  const struct {
    const char* what;
    std::vector<std::string> on_path;
    Deployed flathub;
    bool want_native, want_flatpak;
  } cases[] = {
      {"nothing", {}, Deployed::kNo, false, false},
      {"the steam command alone", {"steam"}, Deployed::kNo, true, false},
      {"flatpak alone is no Steam", {"flatpak"}, Deployed::kNo, false, false},
      {"the Flathub Steam for the user", {"flatpak"}, Deployed::kForTheUser, false, true},
      {"the Flathub Steam for the system", {"flatpak"}, Deployed::kForTheSystem, false, true},
      {"both, neither started", {"steam", "flatpak"}, Deployed::kForTheUser, true, true},
      {"another app deployed", {"flatpak"}, Deployed::kOtherApp, false, false},
      {"left behind without its current link", {"flatpak"}, Deployed::kNoCurrentLink, false, false},
      {"a branch without an active deployment", {"flatpak"}, Deployed::kNoActiveLink, false, false},
      {"an active link to a deployment that is gone", {"flatpak"}, Deployed::kActiveGone, false, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path home = dir.path() / "home", system = dir.path() / "var/lib/flatpak";
    fs::create_directories(home);
    const fs::path user = home / ".local/share/flatpak";
    const fs::path app = user / "app/com.valvesoftware.Steam";
    switch (c.flathub) {
      case Deployed::kNo: break;
      case Deployed::kForTheUser: tarnwick::fake::deploy_flatpak_app(user, "com.valvesoftware.Steam"); break;
      case Deployed::kForTheSystem: tarnwick::fake::deploy_flatpak_app(system, "com.valvesoftware.Steam"); break;
      case Deployed::kOtherApp: tarnwick::fake::deploy_flatpak_app(user, "org.example.Other"); break;
      case Deployed::kNoCurrentLink:
        tarnwick::fake::deploy_flatpak_app(user, "com.valvesoftware.Steam");
        fs::remove(app / "current");
        break;
      case Deployed::kNoActiveLink:
        tarnwick::fake::deploy_flatpak_app(user, "com.valvesoftware.Steam");
        fs::remove(app / "x86_64/stable/active");
        break;
      case Deployed::kActiveGone:
        fs::remove_all(tarnwick::fake::deploy_flatpak_app(user, "com.valvesoftware.Steam"));
        break;
    }
    auto sys = fake_system(home);
    sys.program_found = [&](std::string_view program) { return std::ranges::count(c.on_path, program) > 0; };
    sys.flatpak_system_installation = system;
    EXPECT_EQ(tarnwick::installed_steams(sys), (tarnwick::SteamPair{c.want_native, c.want_flatpak})) << c.what;
    EXPECT_EQ(tarnwick::flatpak_steam_installed(sys), c.want_flatpak) << c.what;
  }
}

// The Flatpak Steam names folders as its sandbox sees them: its data folder
// is the sandbox's home.
TEST(FlatpakHostPath, BelowTheHomeIsBelowTheDataFolder) {
  TempDir dir;
  const fs::path home = dir.path() / "home", data = home / ".var/app/com.valvesoftware.Steam";
  fs::create_directories(data / ".local/share/Steam");
  fs::create_directories(data / "Games/Lib");
  fs::create_directories(home / "Granted/Lib");  // a folder granted to the sandbox keeps its path
  const struct {
    fs::path inside, outside;
  } cases[] = {
      {home / ".local/share/Steam", data / ".local/share/Steam"},
      {home / "Games/Lib", data / "Games/Lib"},
      {home / "Granted/Lib", home / "Granted/Lib"},
      {home / "Gone/Lib", data / "Gone/Lib"},  // neither there: as the sandbox would have it
      {data / ".local/share/Steam", data / ".local/share/Steam"},
      {"/mnt/games/SteamLibrary", "/mnt/games/SteamLibrary"},
      {dir.path() / "homeless", dir.path() / "homeless"},  // a sibling that merely begins like the home
      {home, home},
  };
  for (const auto& c : cases) EXPECT_EQ(tarnwick::flatpak_host_path(c.inside, home), c.outside) << c.inside;
}

TEST(SteamLibraries, EachWithTheSteamThatListsIt) {
  TempDir dir;
  const fs::path home = dir.path();
  FakeHome native(home);
  native.install_steam();
  const fs::path shared = native.add_library("Shared");
  const fs::path native_listed[] = {shared};
  native.write_library_folders(native_listed);
  FakeHome flatpak(home / ".var/app/com.valvesoftware.Steam", home);
  flatpak.install_steam();
  const fs::path own = flatpak.add_library("SteamLibrary");
  const fs::path flatpak_listed[] = {own, shared};
  flatpak.write_library_folders(flatpak_listed);
  using tarnwick::SteamKind;
  using tarnwick::SteamLibrary;
  // The folder both list keeps the native Steam's place and names both.
  EXPECT_EQ(tarnwick::steam_library_list(fake_system(home)),
            (std::vector<SteamLibrary>{{fs::canonical(native.steam_root()), {SteamKind::kNative}},
                                       {fs::canonical(shared), {SteamKind::kNative, SteamKind::kFlatpak}},
                                       {fs::canonical(flatpak.steam_root()), {SteamKind::kFlatpak}},
                                       {fs::canonical(own), {SteamKind::kFlatpak}}}));
}

TEST(SteamPath, FollowsSteamsOwnLinks) {
  TempDir dir;
  FakeHome h(dir.path());
  EXPECT_FALSE(tarnwick::steam_path(fake_system(dir.path())));
  h.install_steam();
  EXPECT_EQ(tarnwick::steam_path(fake_system(dir.path())), dir.path() / ".steam/root");
  fs::remove(dir.path() / ".steam/root");
  EXPECT_EQ(tarnwick::steam_path(fake_system(dir.path())), dir.path() / ".steam/steam");
  fs::remove(dir.path() / ".steam/steam");
  fs::create_directory_symlink(dir.path() / "gone", dir.path() / ".steam/root");  // dangling link
  EXPECT_FALSE(tarnwick::steam_path(fake_system(dir.path())));
}

TEST(SteamLibraries, RootsThenListedLibrariesEachOnce) {
  TempDir dir;
  FakeHome h(dir.path());
  h.install_steam();
  const fs::path second = h.add_library("SteamLibrary");
  // Listed again through a link and with a trailing dot segment: the same
  // folder once canonical. A listed library that is not there stays as written.
  fs::create_directory_symlink(second, dir.path() / "lib-link");
  const fs::path listed[] = {second, dir.path() / "lib-link", dir.path() / "SteamLibrary/.",
                             "/nonexistent/Library", "/nonexistent/library"};
  h.write_library_folders(listed);
  const auto libs = tarnwick::steam_libraries(fake_system(dir.path()));
  const fs::path root = fs::canonical(h.steam_root());
  // Linux paths differ by case: both missing libraries are kept.
  EXPECT_EQ(libs, (std::vector<fs::path>{root, fs::canonical(second), "/nonexistent/Library",
                                         "/nonexistent/library"}));
}

TEST(SteamLibraries, FlatpakSteamAndNoSteam) {
  TempDir dir;
  EXPECT_TRUE(tarnwick::steam_libraries(fake_system(dir.path())).empty());
  EXPECT_TRUE(tarnwick::steam_libraries(LocalSystem{}).empty());
  const fs::path flatpak = dir.path() / ".var/app/com.valvesoftware.Steam/.local/share/Steam";
  fs::create_directories(flatpak / "steamapps");
  write_file(flatpak / "steamapps/libraryfolders.vdf", "\"path\"\t\"/games\"\n");
  EXPECT_EQ(tarnwick::steam_libraries(fake_system(dir.path())),
            (std::vector<fs::path>{fs::canonical(flatpak), "/games"}));
}

TEST(SteamLibraries, UnreadableListIsIgnored) {
  TempDir dir;
  FakeHome h(dir.path());
  h.install_steam();
  write_file(h.steam_root() / "steamapps/libraryfolders.vdf", "\"path\"\t\"/games\xff\"\n");
  EXPECT_EQ(tarnwick::steam_libraries(fake_system(dir.path())),
            (std::vector<fs::path>{fs::canonical(h.steam_root())}));
}

TEST(FindDayzFolder, FirstLibraryWithTheExecutableAsAFile) {
  TempDir dir;
  FakeHome h(dir.path());
  const fs::path a = h.add_library("A"), b = h.add_library("B"), c = h.add_library("C");
  fs::create_directories(a / "steamapps/common/DayZ/DayZ_x64.exe");  // a folder named like the program
  h.install_dayz(b);
  h.install_dayz(c);
  const fs::path libs[] = {dir.path() / "missing", a, b, c};
  EXPECT_EQ(tarnwick::find_dayz_folder(libs), b / "steamapps/common/DayZ");
  const fs::path only_a[] = {a};
  EXPECT_FALSE(tarnwick::find_dayz_folder(only_a));
}

TEST(GameVersion, FromTheProgramsVersionResource) {
  TempDir dir;
  FakeHome h(dir.path());
  const fs::path lib = h.add_library("L");
  EXPECT_EQ(tarnwick::game_version(h.install_dayz(lib, {1, 26, 0, 0}) / "DayZ_x64.exe"), "1.26.0");
  EXPECT_EQ(tarnwick::game_version(h.install_dayz(lib, {1, 25, 4, 2}) / "DayZ_x64.exe"), "1.25.4.2");
  write_file(lib / "steamapps/common/DayZ/DayZ_x64.exe", "MZ corrupt");
  EXPECT_EQ(tarnwick::game_version(lib / "steamapps/common/DayZ/DayZ_x64.exe"), std::nullopt);
}

TEST(InstalledIdsInFolder, RealNumericFoldersOnly) {
  TempDir dir;
  const fs::path content = dir.path() / "content";
  for (auto name : {"123", "+456", "abc", "0", "12a", "-5", "++7", "18446744073709551616"})
    fs::create_directories(content / name);
  write_file(content / "789", "a file");
  fs::create_directory_symlink(content / "123", content / "999");
  auto ids = tarnwick::installed_ids_in_folder(content);
  std::ranges::sort(ids);
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{0, 123, 456}));
  EXPECT_TRUE(tarnwick::installed_ids_in_folder(dir.path() / "missing").empty());
}

}  // namespace

namespace {

// flatpak itself takes its system-wide installation from FLATPAK_SYSTEM_DIR
// when that is set; so does the machine's record, or a Flathub Steam
// installed there would go unseen (and the real /var/lib/flatpak would leak
// into a test that set its own).
TEST(LocalSystem, FlatpaksSystemInstallationFollowsFlatpaksOwnSetting) {
  const char* before = std::getenv("FLATPAK_SYSTEM_DIR");
  const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("FLATPAK_SYSTEM_DIR", "/srv/flatpak-elsewhere", 1);
  EXPECT_EQ(tarnwick::local_system().flatpak_system_installation, fs::path("/srv/flatpak-elsewhere"));
  ::setenv("FLATPAK_SYSTEM_DIR", "", 1);
  EXPECT_EQ(tarnwick::local_system().flatpak_system_installation, fs::path("/var/lib/flatpak"));
  ::unsetenv("FLATPAK_SYSTEM_DIR");
  EXPECT_EQ(tarnwick::local_system().flatpak_system_installation, fs::path("/var/lib/flatpak"));
  if (kept) ::setenv("FLATPAK_SYSTEM_DIR", kept->c_str(), 1);
}

// A variable set for the life of the object (unset when `value` is none),
// and put back as it was after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// flatpak keeps what it installs for the user in FLATPAK_USER_DIR when that
// is set, else in "flatpak" of the user's data folder, which is
// $XDG_DATA_HOME when that is an absolute path (a relative one is ignored, as
// the base-directory rules say), else ~/.local/share. A Flathub Steam that
// flatpak would run from there is the one installed; one left where flatpak
// doesn't look is not.
TEST(LocalSystem, FlatpaksUserInstallationIsWhereFlatpakLooks) {
  enum class Where { kHome, kDataHome, kUserDir };
  const struct {
    const char* what;
    std::optional<std::string> user_dir;   // FLATPAK_USER_DIR, below the scratch folder
    std::optional<std::string> data_home;  // XDG_DATA_HOME, below it unless relative
    Where deployed;
    bool found;
  } cases[] = {
      {"no setting: below the home", std::nullopt, std::nullopt, Where::kHome, true},
      {"the data folder moved", std::nullopt, "data", Where::kDataHome, true},
      {"the data folder moved, Steam left below the home", std::nullopt, "data", Where::kHome, false},
      {"an empty data folder setting", std::nullopt, "", Where::kHome, true},
      {"a relative data folder setting is ignored", std::nullopt, "relative/data", Where::kHome, true},
      {"flatpak's own setting", "user-flatpak", "data", Where::kUserDir, true},
      {"flatpak's own setting passes the data folder by", "user-flatpak", "data", Where::kDataHome, false},
      {"an empty flatpak setting", "", "data", Where::kDataHome, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path home = dir.path() / "home";
    fs::create_directories(home);
    const auto below = [&](const std::optional<std::string>& v) -> std::optional<std::string> {
      if (!v || v->empty() || v->starts_with("relative")) return v;
      return (dir.path() / *v).string();
    };
    ScopedEnv home_setting("HOME", home.string());
    ScopedEnv system_setting("FLATPAK_SYSTEM_DIR", (dir.path() / "system").string());
    ScopedEnv user_dir("FLATPAK_USER_DIR", below(c.user_dir));
    ScopedEnv data_home("XDG_DATA_HOME", below(c.data_home));
    const fs::path installation = c.deployed == Where::kHome       ? home / ".local/share/flatpak"
                                  : c.deployed == Where::kDataHome ? dir.path() / "data/flatpak"
                                                                   : dir.path() / "user-flatpak";
    tarnwick::fake::deploy_flatpak_app(installation, "com.valvesoftware.Steam");
    EXPECT_EQ(tarnwick::flatpak_steam_installed(tarnwick::local_system()), c.found) << c.what;
  }
}

}  // namespace
