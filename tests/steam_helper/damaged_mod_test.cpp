// A join and Repair on a fake home whose mod has a file cut short after
// Steam installed it, Steam's state unchanged (subscribed, installed,
// current): the application's download and launch with the real
// tarnwick-steam against the simulated Steam, which knows nothing of the
// damage, as the real one doesn't.
#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "fake_home/fake_home.hpp"
#include "fake_home/fake_system.hpp"
#include "join/game_start.hpp"
#include "join/mod_download.hpp"
#include "mods/mods_scan.hpp"
#include "platform/env.hpp"
#include "platform/signals.hpp"
#include "shell/events.hpp"
#include "shell/app_state.hpp"
#include "steam/helper_jobs.hpp"
#include "testing/test_app.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kFramework = 1559212036, kAssets = 2000000104;
constexpr std::uint32_t kSteamPid = 4242;

struct DamagedHome {
  DamagedHome() {
    platform::ignore_broken_pipe();
    fake::SceneOptions o;
    o.steam_pid = kSteamPid;
    o.active_user = 7;
    o.workshop = {{.id = kFramework, .title = "Community Framework"},
                  {.id = kAssets, .title = "Map Assets", .size = 96'000'000, .damaged = true}};
    o.steam_sim = dir.path() / "steam-sim.json";
    scene = fake::build_standard_home(dir.path() / "home", o);
    platform::set_env("TARNWICK_STEAM_SIM", o.steam_sim->string());
    setup.locate = [] { return std::optional<fs::path>(TARNWICK_STEAM_PROGRAM); };
    setup.dayz_steam = [] { return std::optional(DayzSteam{SteamKind::kNative, false}); };
  }

  LocalSystem machine() const {
    return fake::fake_system(scene.home, {{kSteamPid, "steam", fake::kFakeUserId}});
  }
  fs::path pbo() const {
    return scene.library / "steamapps/workshop/content/221100" / std::to_string(kAssets) / "addons" /
           fmt::format("item_{}.pbo", kAssets);
  }
  mods::ModsState& mods_state() { return t.app.state()->mods_state; }

  // The machine's own download world, with the helper and the Steam of this home.
  join::DownloadWorld download_world(join::DownloadFor who) {
    auto w = join::system_download_world(t.app, who, [this] { return machine(); });
    w.dayz_running = [] { return false; };
    w.test_mode = [] { return false; };
    const std::string event(who == join::DownloadFor::kJoin ? events::kJoinProgress : events::kModsProgress);
    w.download = [this, event](const std::vector<std::uint64_t>& ids, const std::vector<std::uint64_t>& refetch,
                               const std::atomic<bool>& cancel) {
      return download_with_progress(ids, refetch, false, cancel, t.app, event, setup);
    };
    w.unsubscribe = [this](const std::vector<std::uint64_t>& ids, const std::atomic<bool>& cancel) {
      return unsubscribe_with_progress(ids, cancel, t.app, setup);
    };
    return w;
  }

  // The launch as the application plans it, with a start that only records.
  join::GameStartWorld launch_world() {
    join::GameStartWorld w;
    w.sources = join::system_launch_sources(mods_state());
    w.sources.libraries = [this] { return steam_library_list(machine()); };
    w.sources.shared_holder = [] { return SteamKind::kNative; };
    w.sources.saved_password = [](std::string_view) { return std::optional<std::string>(); };
    w.sources.profiles = [] { return DayzProfiles{}; };
    w.dayz_running = [] { return false; };
    w.test_mode = [] { return false; };
    w.steam_state = [](SteamKind) { return SteamState{true, true}; };
    w.installed_steams = [] { return SteamPair{true, false}; };
    w.program_found = [](std::string_view) { return true; };
    w.print = [](std::string_view) {};
    w.start = [this](const join::LaunchPlan& plan) -> std::expected<std::uint32_t, std::string> {
      starts.push_back(plan);
      return 99u;
    };
    return w;
  }

  join::LaunchRequest request() const {
    join::LaunchRequest r;
    r.key = "203.0.113.7:27016";
    r.ip = "203.0.113.7";
    r.game_port = 2302;
    r.mods = {kFramework, kAssets};
    r.names = {"Community Framework", "Map Assets"};
    return r;
  }

  std::vector<std::uint64_t> damaged() {
    const auto libraries = libraries_of(steam_library_list(machine()), SteamKind::kNative);
    return mods::find_damaged_mods(mods_state(), libraries, mods::installed_workshop_items(libraries));
  }

  fake::TempDir dir;
  fake::Scene scene;
  HelperSetup setup;
  testing::TestApp t;
  std::vector<join::LaunchPlan> starts;
};

const std::vector<join::WantedMod> kServerMods = {{kFramework, 0}, {kAssets, 0}};
const std::vector<join::WantedMod> kAssetsAlone = {{kAssets, 0}};

// The join asks Steam for the damaged mod again; Steam, finding it installed
// and current, fetches nothing, and the join says so instead of going on; the
// launch refuses it on its own as well. DayZ never starts with the short file.
TEST(DamagedMod, AJoinNeverStartsDayzWhileTheFileIsShort) {
  DamagedHome h;
  ASSERT_EQ(h.damaged(), std::vector<std::uint64_t>{kAssets});
  const auto short_size = fs::file_size(h.pbo());

  join::SteamJobs jobs;
  auto got = join::download_wanted_mods(jobs, 0, kServerMods, false, h.download_world(join::DownloadFor::kJoin));
  ASSERT_TRUE(got) << got.error();
  EXPECT_FALSE(got->ok);
  EXPECT_EQ(got->failed, (std::vector<FailedItem>{{kAssets, std::string(join::kDamagedNotFetched)}}));
  EXPECT_EQ(fs::file_size(h.pbo()), short_size);

  EXPECT_EQ(join::launch_game(jobs, h.request(), h.launch_world()),
            std::unexpected(std::string("Map Assets has damaged files. Repair it, then press Play again.")));
  EXPECT_TRUE(h.starts.empty());
  EXPECT_FALSE(fs::exists(h.scene.dayz / "!tarnwick"));
}

// Repair has Steam install the mod afresh where asking again fetched nothing:
// the files are whole after, and the join then starts DayZ with them.
TEST(DamagedMod, RepairLeavesTheFilesWholeAndTheJoinThenStarts) {
  DamagedHome h;
  join::SteamJobs jobs;
  auto repaired =
      join::download_wanted_mods(jobs, 0, kAssetsAlone, true, h.download_world(join::DownloadFor::kModsPage));
  ASSERT_TRUE(repaired) << repaired.error();
  EXPECT_TRUE(repaired->ok) << (repaired->failed.empty() ? "" : repaired->failed[0].message);
  EXPECT_TRUE(h.damaged().empty());

  auto joined = join::download_wanted_mods(jobs, 0, kServerMods, false, h.download_world(join::DownloadFor::kJoin));
  ASSERT_TRUE(joined) << joined.error();
  EXPECT_TRUE(joined->ok);
  auto started = join::launch_game(jobs, h.request(), h.launch_world());
  ASSERT_TRUE(started) << started.error();
  ASSERT_EQ(h.starts.size(), 1u);
  EXPECT_EQ(h.starts[0].links.size(), 2u);
}

}  // namespace
}  // namespace tarnwick
