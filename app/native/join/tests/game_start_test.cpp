#include "join/game_start.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "fake_home/fake_home.hpp"
#include "fake_home/fake_system.hpp"
#include "join/join_commands.hpp"
#include "join/game_launcher.hpp"
#include "join/mod_download.hpp"
#include "mods/mods_state.hpp"
#include "platform/fs.hpp"
#include "shell/app_state.hpp"
#include "testing/test_app.hpp"
#include "steam/steam_call.hpp"
#include "steam/steam_detect.hpp"

namespace tarnwick::join {
namespace {

namespace fs = std::filesystem;
using fake::TempDir;

const std::string kNoSteamCommand = steam_command_missing(SteamKind::kNative, SteamCallFor::kGame);
const std::string kNoFlatpakCommand = steam_command_missing(SteamKind::kFlatpak, SteamCallFor::kGame);

// A fake home with DayZ and two installed mods in its second library, and a
// world whose every hook is a fake that records.
struct Scene {
  explicit Scene(const fake::SceneOptions& options = {})
      : home(fake::build_standard_home(dir.path() / "home", options)),
        lib(home.library),
        kind(options.flatpak ? SteamKind::kFlatpak : SteamKind::kNative) {}
  TempDir dir;
  fake::Scene home;
  fs::path lib;
  SteamKind kind;
  // The libraries as detection lists them, in place of the two above.
  bool detected_libraries = false;
  SteamJobs jobs;
  bool dayz = false;
  bool test_mode = false;
  SteamPair running;
  int running_asked = 0;
  SteamState steam{true, true};
  std::vector<SteamKind> state_asked;
  SteamPair installed_steams{true, false};
  std::vector<std::string> on_path = {"steam", "flatpak"};
  std::vector<std::string> looked_up;
  std::optional<std::string> saved;
  std::vector<std::string> saved_asked;
  std::string printed;
  std::vector<LaunchPlan> starts;
  std::expected<std::uint32_t, std::string> start_answer = 4242u;
  mods::ModsState mods_state{nullptr};

  GameStartWorld world() {
    GameStartWorld w;
    w.sources.libraries = [this] {
      if (detected_libraries) return steam_library_list(fake::fake_system(home.home));
      return std::vector<SteamLibrary>{{home.steam_root, {kind}}, {lib, {kind}}};
    };
    w.sources.shared_holder = [this] {
      ++running_asked;
      const auto at_hand = [this](std::string_view program) { return std::ranges::count(on_path, program) > 0; };
      return shared_library_holder(running, {at_hand("steam"), at_hand("flatpak")});
    };
    w.sources.saved_password = [this](std::string_view key) {
      saved_asked.emplace_back(key);
      return saved;
    };
    w.sources.profiles = [] {
      DayzProfiles p;
      p.player_name = "Sam";
      return p;
    };
    w.sources.damaged = system_launch_sources(mods_state).damaged;
    w.dayz_running = [this] { return dayz; };
    w.test_mode = [this] { return test_mode; };
    w.steam_state = [this](SteamKind of) {
      state_asked.push_back(of);
      return steam;
    };
    w.installed_steams = [this] { return installed_steams; };
    w.program_found = [this](std::string_view program) {
      looked_up.emplace_back(program);
      return std::ranges::find(on_path, program) != on_path.end();
    };
    w.print = [this](std::string_view s) { printed += s; };
    w.start = [this](const LaunchPlan& p) {
      starts.push_back(p);
      return start_answer;
    };
    return w;
  }
};

constexpr std::uint64_t kCf = 1559212036, kLock = 1564026768;

LaunchRequest request() {
  LaunchRequest r;
  r.key = "203.0.113.7:27016";
  r.ip = "203.0.113.7";
  r.game_port = 2302;
  r.mods = {kCf, 0, kLock};
  r.names = {"Community Framework", "x", "Mod 1564026768"};
  return r;
}

TEST(PrepareLaunch, FindsTheModsNamesTheLinksAndTakesTheSavedPassword) {
  Scene s;
  s.saved = "from the keyring";
  const std::pair<std::uint64_t, std::string> titles[] = {{kLock, "Code Lock"}};
  s.jobs.remember_titles(titles);
  auto req = request();
  req.password = "";  // empty: the saved one is used
  auto plan = prepare_launch(s.jobs, req, s.world().sources);
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ(s.saved_asked, std::vector<std::string>{"203.0.113.7:27016"});
  const fs::path content = s.lib / "steamapps/workshop/content/221100";
  EXPECT_EQ(plan->links, (std::vector<ModLink>{{"@psbbpg", content / std::to_string(kCf), kCf},
                                               {"@pv6is0", content / std::to_string(kLock), kLock}}));
  EXPECT_EQ(plan->args, (std::vector<std::string>{"0 1 1", "-exe DayZ_x64.exe", "\"-name=Sam\"",
                                                  "\"-mod=!tarnwick\\@psbbpg;!tarnwick\\@pv6is0\"",
                                                  "\"-password=from the keyring\"",
                                                  "-connect=203.0.113.7:2302:27016"}));
}

TEST(PrepareLaunch, RefusalsInOrder) {
  {
    Scene s;
    auto req = request();
    req.key = "203.0.113.7:x";
    EXPECT_EQ(prepare_launch(s.jobs, req, s.world().sources),
              std::unexpected(std::string("The server's query port isn't known")));
  }
  {
    Scene s;
    auto w = s.world();
    w.sources.libraries = [&] { return std::vector<SteamLibrary>{{s.home.steam_root, {SteamKind::kNative}}}; };
    EXPECT_EQ(prepare_launch(s.jobs, request(), w.sources), std::unexpected(std::string(kDayzNotFound)));
  }
  const struct {
    std::vector<std::uint64_t> mods;
    const char* want;
  } missing[] = {
      {{7}, "1 of this server's mods isn't downloaded yet."},
      {{7, kCf, 7}, "2 of this server's mods aren't downloaded yet."},
  };
  for (const auto& c : missing) {
    Scene s;
    auto req = request();
    req.mods = c.mods;
    EXPECT_EQ(prepare_launch(s.jobs, req, s.world().sources), std::unexpected(std::string(c.want)));
    EXPECT_TRUE(s.saved_asked.empty());  // nothing further is looked at
  }
}

// A mod whose files were cut short after Steam installed them is refused as
// a missing one is: DayZ, test mode's command included, never starts with
// what is left of it. The refusal names each damaged mod once, by the name
// the page gave it (its id without one). A whole copy of the same files
// passes; a damaged mod the server doesn't name is no matter.
TEST(LaunchGame, AModWithDamagedFilesIsRefusedBeforeAnythingIsLinkedOrStarted) {
  constexpr std::uint64_t kOther = 2000000104;
  const struct {
    const char* what;
    std::vector<std::uint64_t> damaged;
    std::vector<std::uint64_t> mods;
    std::vector<std::string> names;
    std::string want;
  } cases[] = {
      {"one of two", {kLock}, {kCf, kLock}, {"Community Framework", "Code Lock"},
       "Code Lock has damaged files. Repair it, then press Play again."},
      {"both, one named twice", {kCf, kLock}, {kLock, kCf, kLock}, {"Code Lock", " CF ", "Lock again"},
       "Code Lock, CF have damaged files. Repair them, then press Play again."},
      {"one without a name", {kCf, kLock}, {kCf, kLock}, {"Community Framework", ""},
       "Community Framework, Mod 1564026768 have damaged files. Repair them, then press Play again."},
      {"only one the server doesn't name", {kOther}, {kCf, kLock}, {}, ""},
  };
  for (const auto& c : cases) {
    for (bool test_mode : {false, true}) {
      fake::SceneOptions options;
      options.workshop = {{.id = kCf, .title = "Community Framework"}, {.id = kLock, .title = "Code Lock"},
                          {.id = kOther, .title = "Map Assets"}};
      for (auto& item : options.workshop) item.damaged = std::ranges::count(c.damaged, item.id) > 0;
      Scene s(options);
      s.test_mode = test_mode;
      auto req = request();
      req.mods = c.mods;
      req.names = c.names;
      auto r = launch_game(s.jobs, req, s.world());
      if (c.want.empty()) {
        EXPECT_TRUE(r) << c.what << ": " << r.error();
        continue;
      }
      EXPECT_EQ(r, std::unexpected(c.want)) << c.what;
      EXPECT_TRUE(s.starts.empty()) << c.what;
      EXPECT_TRUE(s.printed.empty()) << c.what;
      EXPECT_FALSE(fs::exists(s.home.dayz / "!tarnwick")) << c.what;
    }
  }
  // Whole again (Steam fetched it, or it was mended), it starts.
  fake::SceneOptions options;
  options.workshop = {{.id = kCf, .title = "Community Framework", .size = 4096, .damaged = true}};
  Scene s(options);
  auto req = request();
  req.mods = {kCf};
  ASSERT_EQ(launch_game(s.jobs, req, s.world()),
            std::unexpected(std::string("Community Framework has damaged files. Repair it, then press Play again.")));
  fake::write_sparse_file(s.lib / "steamapps/workshop/content/221100" / std::to_string(kCf) / "addons" /
                              fmt::format("item_{}.pbo", kCf),
                          4096);
  auto started = launch_game(s.jobs, req, s.world());
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(s.starts.size(), 1u);
}

TEST(PrepareLaunch, RepeatedAndZeroIdsGiveOneLinkOrNone) {
  Scene s;
  auto req = request();
  req.names.clear();
  req.mods = {0, 0};
  auto none = prepare_launch(s.jobs, req, s.world().sources);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->links.empty());
  EXPECT_EQ(none->args.size(), 4u);
  req.mods = {kCf, kCf};
  auto one = prepare_launch(s.jobs, req, s.world().sources);
  ASSERT_TRUE(one);
  ASSERT_EQ(one->links.size(), 1u);
  EXPECT_EQ(one->links[0].name, "@psbbpg");
  EXPECT_EQ(one->args[3], "\"-mod=!tarnwick\\@psbbpg\"");
}

TEST(LaunchGame, RefusalOrder) {
  const struct {
    const char* what;
    bool busy, dayz;
    SteamState steam;
    bool bad_key;
    std::string want;
  } cases[] = {
      {"a Steam job first", true, true, {false, false}, true, std::string(kStillClosing)},
      {"then DayZ running", false, true, {false, false}, true,
       "DayZ is already running. Close it first, then press Play again."},
      {"then planning", false, false, {false, false}, true, "The server's query port isn't known"},
      {"then no steam command", false, false, {false, false}, false, kNoSteamCommand},
      {"then Steam closed", false, false, {false, false}, false,
       "Steam isn't running. Start Steam, then press Play again."},
      {"then Steam signed out", false, false, {true, false}, false,
       "Steam is open but not signed in (or is in offline mode). Sign in to Steam, then press Play again."},
  };
  for (const auto& c : cases) {
    Scene s;
    if (c.want == kNoSteamCommand) s.on_path.clear();
    if (c.busy) {
      ASSERT_TRUE(s.jobs.begin(0));
    }
    s.dayz = c.dayz;
    s.steam = c.steam;
    auto req = request();
    if (c.bad_key) req.key = "nope";
    EXPECT_EQ(launch_game(s.jobs, req, s.world()), std::unexpected(c.want)) << c.what;
    EXPECT_TRUE(s.starts.empty()) << c.what;
  }
}

// With both Steams installed the player may have the other one open: the
// Steam that holds DayZ is named.
TEST(LaunchGame, WithBothSteamsInstalledTheRefusalNamesTheSteamHoldingDayz) {
  const struct {
    bool flatpak;
    SteamState steam;
    std::string want;
  } cases[] = {
      {true, {false, false}, "The Flatpak Steam isn't running. Start it, then press Play again."},
      {false, {false, false},
       "The Steam from your distribution's packages isn't running. Start it, then press Play again."},
      {true, {true, false},
       "The Flatpak Steam is open but not signed in (or is in offline mode). Sign in to it, then press Play again."},
  };
  for (const auto& c : cases) {
    fake::SceneOptions options;
    options.flatpak = c.flatpak;
    Scene s(options);
    s.installed_steams = {true, true};
    s.steam = c.steam;
    EXPECT_EQ(launch_game(s.jobs, request(), s.world()), std::unexpected(c.want)) << c.want;
    EXPECT_TRUE(s.starts.empty());
  }
}

TEST(LaunchGame, TestModeShowsTheMaskedCommandAndTheLinksAndStartsNothing) {
  Scene s;
  s.test_mode = true;
  s.steam = {false, false};
  fs::remove(s.home.dayz / "DayZ_BE.exe");
  auto req = request();
  req.password = "hunter2";
  auto r = launch_game(s.jobs, req, s.world());
  ASSERT_TRUE(r) << r.error();
  const std::string command =
      "steam -applaunch 221100 -nolauncher -name=Sam '-mod=!tarnwick\\@psbbpg;!tarnwick\\@pv6is0' "
      "'-password=********' -connect=203.0.113.7:2302:27016";
  EXPECT_EQ(r, (LaunchResult{false, true, command, true}));
  const fs::path content = s.lib / "steamapps/workshop/content/221100";
  EXPECT_EQ(s.printed, "[test mode] DayZ not started. Command:\n  " + command + "\n" +
                           "[test mode] links that would be made in " + (s.home.dayz / "!tarnwick").string() +
                           ":\n  @psbbpg -> " + (content / std::to_string(kCf)).string() +
                           "\n  @pv6is0 -> " + (content / std::to_string(kLock)).string() + "\n");
  EXPECT_EQ(s.printed.find("hunter2"), std::string::npos);
  EXPECT_TRUE(s.starts.empty());
  EXPECT_FALSE(fs::exists(s.home.dayz / "!tarnwick"));

  req.mods.clear();
  s.printed.clear();
  auto bare = launch_game(s.jobs, req, s.world());
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->uses_links);
  EXPECT_EQ(s.printed.find("links that would be made"), std::string::npos);
}

// With no command for the Steam that holds DayZ, Play names that command
// and nothing is linked or started; a command of the other Steam doesn't
// help, since that Steam doesn't hold the game. Test mode looks for none.
TEST(LaunchGame, WithoutTheCommandOfTheSteamHoldingDayzNothingIsLinkedOrStarted) {
  const struct {
    const char* what;
    bool flatpak;
    std::vector<std::string> on_path;
    std::string want;  // empty: started
  } cases[] = {
      {"native Steam, steam on PATH", false, {"steam"}, ""},
      {"native Steam, only flatpak on PATH", false, {"flatpak"}, kNoSteamCommand},
      {"native Steam, nothing on PATH", false, {}, kNoSteamCommand},
      {"Flatpak Steam, flatpak on PATH", true, {"flatpak"}, ""},
      {"Flatpak Steam, only steam on PATH", true, {"steam"}, kNoFlatpakCommand},
  };
  for (const auto& c : cases) {
    fake::SceneOptions options;
    options.flatpak = c.flatpak;
    Scene s(options);
    s.on_path = c.on_path;
    s.steam = {false, false};  // the command is looked for first
    auto w = s.world();
    w.start = [](const LaunchPlan& plan) { return start_game(plan); };  // would make the links
    auto r = launch_game(s.jobs, request(), w);
    EXPECT_EQ(s.looked_up, std::vector<std::string>{c.flatpak ? "flatpak" : "steam"}) << c.what;
    if (c.want.empty()) {
      EXPECT_EQ(r, std::unexpected(std::string("Steam isn't running. Start Steam, then press Play again."))) << c.what;
    } else {
      EXPECT_EQ(r, std::unexpected(c.want)) << c.what;
    }
    EXPECT_FALSE(fs::exists(s.home.dayz / "!tarnwick")) << c.what;
  }

  Scene s;
  s.on_path.clear();
  s.test_mode = true;
  ASSERT_TRUE(launch_game(s.jobs, request(), s.world()));
  EXPECT_TRUE(s.looked_up.empty());
}

// The Flatpak Steam's DayZ starts through "flatpak run"; the plan says so.
TEST(LaunchGame, AFlatpakSteamsDayzStartsThroughFlatpakRun) {
  fake::SceneOptions options;
  options.flatpak = true;
  Scene s(options);
  auto req = request();
  req.password = "hunter2";
  auto r = launch_game(s.jobs, req, s.world());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->command,
            "flatpak run com.valvesoftware.Steam -applaunch 221100 -nolauncher -name=Sam "
            "'-mod=!tarnwick\\@psbbpg;!tarnwick\\@pv6is0' '-password=********' -connect=203.0.113.7:2302:27016");
  ASSERT_EQ(s.starts.size(), 1u);
  EXPECT_EQ(s.starts[0].steam, SteamKind::kFlatpak);
  EXPECT_EQ(s.starts[0].folder, s.home.dayz);
  EXPECT_EQ(s.state_asked, std::vector<SteamKind>{SteamKind::kFlatpak});
}

// Both Steams, DayZ in the Flatpak one's library, the same mods in the
// native one's and another only there: the join takes the Flatpak library's
// copies and counts the native-only mod as not downloaded.
TEST(PrepareLaunch, WithBothSteamsOnlyTheLibrariesOfTheSteamHoldingDayzServe) {
  fake::SceneOptions options;
  options.both = true;
  const std::uint64_t native_only = options.native_only.at(0).id;
  Scene s(options);
  s.detected_libraries = true;
  s.running = {true, true};
  auto plan = prepare_launch(s.jobs, request(), s.world().sources);
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ(plan->steam, SteamKind::kFlatpak);
  const fs::path content = fs::canonical(s.lib) / "steamapps/workshop/content/221100";
  EXPECT_EQ(plan->links, (std::vector<ModLink>{{"@psbbpg", content / std::to_string(kCf), kCf},
                                               {"@pv6is0", content / std::to_string(kLock), kLock}}));
  EXPECT_EQ(s.running_asked, 0);  // DayZ's library is the Flatpak one's alone

  auto req = request();
  req.mods = {kCf, native_only};
  EXPECT_EQ(prepare_launch(s.jobs, req, s.world().sources),
            std::unexpected(std::string("1 of this server's mods isn't downloaded yet.")));
  auto r = launch_game(s.jobs, req, s.world());
  EXPECT_EQ(r, std::unexpected(std::string("1 of this server's mods isn't downloaded yet.")));
  EXPECT_TRUE(s.state_asked.empty());
  EXPECT_TRUE(s.starts.empty());
}

// DayZ in a library both Steams list (the Flatpak Steam was granted the
// native one's library at its host path): whichever Steam runs holds it,
// the native one when both do; when neither does, the one whose command is
// at hand, the native one first. It starts the game, its state is asked, and
// its libraries serve the join (a mod in the Flatpak Steam's own library only
// when that Steam holds DayZ).
TEST(LaunchGame, ALibraryBothListBelongsToTheSteamThatRuns) {
  const struct {
    const char* what;
    SteamPair running;
    std::vector<std::string> on_path;
    SteamKind holder;
  } cases[] = {
      {"only the native one runs", {true, false}, {"steam", "flatpak"}, SteamKind::kNative},
      {"only the Flatpak one runs", {false, true}, {"steam", "flatpak"}, SteamKind::kFlatpak},
      {"both run", {true, true}, {"steam", "flatpak"}, SteamKind::kNative},
      {"neither runs", {false, false}, {"steam", "flatpak"}, SteamKind::kNative},
      {"neither runs, only flatpak at hand", {false, false}, {"flatpak"}, SteamKind::kFlatpak},
  };
  constexpr std::uint64_t kFlatpakOnly = 3000000009;
  for (const auto& c : cases) {
    Scene s;
    s.detected_libraries = true;
    s.running = c.running;
    s.on_path = c.on_path;
    const fs::path data = s.home.home / ".var/app/com.valvesoftware.Steam";
    fake::FakeHome flatpak(data, s.home.home);
    flatpak.install_steam();
    const fs::path granted[] = {s.lib};
    flatpak.write_library_folders(granted);
    const fake::WorkshopItem only_here[] = {{.id = kFlatpakOnly}};
    flatpak.add_workshop_items(flatpak.steam_root(), only_here);

    auto r = launch_game(s.jobs, request(), s.world());
    ASSERT_TRUE(r) << c.what << ": " << r.error();
    EXPECT_EQ(r->command.starts_with("flatpak run com.valvesoftware.Steam -applaunch"),
              c.holder == SteamKind::kFlatpak)
        << c.what;
    EXPECT_EQ(s.state_asked, std::vector<SteamKind>{c.holder}) << c.what;
    EXPECT_EQ(s.running_asked, 1) << c.what;
    ASSERT_EQ(s.starts.size(), 1u) << c.what;
    EXPECT_EQ(s.starts[0].links.at(0).target,
              fs::canonical(s.lib) / "steamapps/workshop/content/221100" / std::to_string(kCf))
        << c.what;

    auto req = request();
    req.mods = {kFlatpakOnly};
    auto plan = prepare_launch(s.jobs, req, s.world().sources);
    if (c.holder == SteamKind::kFlatpak) {
      ASSERT_TRUE(plan) << c.what << ": " << plan.error();
      EXPECT_EQ(plan->links.at(0).target, fs::canonical(flatpak.steam_root()) /
                                              "steamapps/workshop/content/221100" / std::to_string(kFlatpakOnly))
          << c.what;
    } else {
      EXPECT_EQ(plan, std::unexpected(std::string("1 of this server's mods isn't downloaded yet."))) << c.what;
    }
  }
}

TEST(LaunchGame, ARealStartAnswersTheMaskedCommandOrTheStartsError) {
  Scene s;
  auto req = request();
  req.password = "hunter2";
  auto r = launch_game(s.jobs, req, s.world());
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->started);
  EXPECT_FALSE(r->dry_run);
  EXPECT_EQ(r->command.find("hunter2"), std::string::npos);
  ASSERT_EQ(s.starts.size(), 1u);
  EXPECT_EQ(s.starts[0].args[4], "\"-password=hunter2\"");  // only what is started carries it
  EXPECT_EQ(to_json(*r).dump().find("hunter2"), std::string::npos);

  s.start_answer = std::unexpected(std::string("Couldn't start DayZ (No such file or directory (os error 2))."));
  EXPECT_EQ(launch_game(s.jobs, req, s.world()), std::unexpected(s.start_answer.error()));
}

TEST(JoinLaunch, OnlyARealStartCountsTheServerAsJoined) {
  Scene s;
  testing::TestApp t;
  AppState& state = *t.app.state();
  s.test_mode = true;
  ASSERT_TRUE(launch_and_count(state, request(), s.world()));
  s.test_mode = false;
  s.start_answer = std::unexpected(std::string("Couldn't start DayZ (x)."));
  EXPECT_FALSE(launch_and_count(state, request(), s.world()));
  EXPECT_FALSE(state.counts_state->take_batch());
  s.start_answer = 1u;
  auto started = launch_and_count(state, request(), s.world());
  ASSERT_TRUE(started);
  EXPECT_EQ(std::get<nlohmann::ordered_json>(*started)["started"], true);
  auto batch = state.counts_state->take_batch();
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->joined, std::vector<std::string>{"203.0.113.7:27016"});
}

TEST(LaunchGame, MoreModsThanSteamCanPassAreRefusedBeforeAnythingIsLinkedOrStarted) {
  fake::SceneOptions options;
  LaunchRequest req = request();
  req.mods.clear();
  req.names.clear();
  for (std::uint64_t i = 0; i < 60; ++i) {
    options.workshop.push_back({.id = 3'000'000'000 + i, .title = fmt::format("Long Title With Spaces {}", i)});
    req.mods.push_back(3'000'000'000 + i);
  }
  const std::string refused = "This server needs 60 mods, more than Steam can pass to DayZ in one start.";
  for (bool test_mode : {false, true}) {
    Scene s(options);
    s.test_mode = test_mode;
    EXPECT_EQ(launch_game(s.jobs, req, s.world()), std::unexpected(refused)) << test_mode;
    auto plan = prepare_launch(s.jobs, req, s.world().sources);
    ASSERT_TRUE(plan);
    EXPECT_EQ(start_game(*plan), std::unexpected(refused));
    EXPECT_TRUE(s.starts.empty());
    EXPECT_TRUE(s.printed.empty());
    EXPECT_FALSE(fs::exists(s.home.dayz / "!tarnwick"));
  }
}

TEST(StartGame, TheLauncherMustExistAndLinksComeFirst) {
  Scene s;
  auto plan = prepare_launch(s.jobs, request(), s.world().sources);
  ASSERT_TRUE(plan);
  fs::remove(s.home.dayz / "DayZ_BE.exe");
  EXPECT_EQ(start_game(*plan), std::unexpected("DayZ_BE.exe wasn't found in " + s.home.dayz.string()));
  EXPECT_FALSE(fs::exists(s.home.dayz / "!tarnwick"));
}

TEST(StartGame, ALauncherThatCannotStartLeavesTheLinksAndSaysWhy) {
  Scene s;
  auto plan = prepare_launch(s.jobs, request(), s.world().sources);
  ASSERT_TRUE(plan);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (s.dir.path() / "no-steam-here").c_str(), 1);  // no steam to be found
  auto started = start_game(*plan);
  ::setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(started, std::unexpected(std::string("Couldn't start DayZ (No such file or directory (os error 2)).")));
  EXPECT_TRUE(fs::is_symlink(s.home.dayz / "!tarnwick" / "@psbbpg"));
  EXPECT_TRUE(fs::is_symlink(s.home.dayz / "!tarnwick" / "@pv6is0"));
}

// The started program gets its arguments as a list: a "steam" that writes
// down what it got shows every value as it was, and nothing a shell would
// have made of it happened.
TEST(StartGame, SteamGetsEveryArgumentAsItIsWithNoShellBetween) {
  const struct {
    std::string profile, password, extra;
  } cases[] = {
      {"Sam $(touch made-by-a-shell) `touch made-by-a-shell`", "$(touch made-by-a-shell);&|", "-x=$(id) -y=`id`"},
      {"Zoë & 'Ünal'", "a b\\c 'q'", "-say=\"it's a b\" -z=ä"},
      {"it's me", "open $esame", "-world=empty -dologs"},
  };
  for (const auto& c : cases) {
    Scene s;
    const fs::path bin = s.dir.path() / "bin", record = s.dir.path() / "steam-args";
    fake::write_file(bin / "steam", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\n"
                                    "mv \"$0.tmp\" " + record.string() + "\n");
    fs::permissions(bin / "steam", fs::perms::owner_all);
    auto req = request();
    req.options.profile = c.profile;
    req.password = c.password;
    req.options.extra = c.extra;
    auto plan = prepare_launch(s.jobs, req, s.world().sources);
    ASSERT_TRUE(plan) << plan.error();
    const auto command = game_command(*plan);
    ASSERT_TRUE(command);

    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
    auto started = start_game(*plan);
    ::setenv("PATH", old_path.c_str(), 1);
    ASSERT_TRUE(started) << started.error();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string want;
    for (std::size_t i = 1; i < command->argv.size(); ++i) want += command->argv[i] + "\n";
    EXPECT_EQ(platform::read_file(record), want) << c.profile;
    EXPECT_NE(want.find("-password=" + c.password + "\n"), std::string::npos);
    EXPECT_NE(want.find("-name=" + c.profile + "\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(s.home.dayz / "made-by-a-shell"));
    EXPECT_FALSE(fs::exists("made-by-a-shell"));
  }
}

}  // namespace
}  // namespace tarnwick::join
