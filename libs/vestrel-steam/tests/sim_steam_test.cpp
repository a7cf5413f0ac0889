// The simulated Steam's own rules, apart from any helper.
#include "sim_steam.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <tuple>

#include <fmt/format.h>

#include "rig.hpp"
#include "sim_files.hpp"
#include "temp_dir.hpp"

namespace vestrel_steam::testing {
namespace {

// A details query handle is the caller's to release once: releasing one that
// isn't open (released before, or never handed out) is the caller's error,
// kept as a fault and told, as the stand-in library keeps it.
TEST(SimSteam, ReleasingAQueryThatIsntOpenIsAFault) {
  const WorkshopId ids[] = {1, 2};
  const struct {
    const char* what;
    std::initializer_list<QueryHandle> releases;  // after queries 1 and 2 were made
    std::vector<std::string> want;
  } cases[] = {
      {"each once", {1, 2}, {}},
      {"twice", {2, 1, 2}, {"query 2 released, which is not open"}},
      {"never made", {3, 1, 2}, {"query 3 released, which is not open"}},
      {"the invalid handle", {kInvalidQueryHandle, 1, 2},
       {fmt::format("query {} released, which is not open", kInvalidQueryHandle)}},
  };
  for (const auto& c : cases) {
    ManualClock clock;
    SimSteam sim(SimScenario{}, clock);
    std::vector<std::string> told;
    sim.set_diag([&](std::string_view line) { told.emplace_back(line); });
    ASSERT_EQ(sim.create_details_query(ids), 1u) << c.what;
    ASSERT_EQ(sim.create_details_query(ids), 2u) << c.what;
    for (auto query : c.releases) sim.release_query(query);
    EXPECT_EQ(sim.faults(), c.want) << c.what;
    EXPECT_EQ(sim.open_queries(), 0u) << c.what;
    ASSERT_EQ(told.size(), c.want.size()) << c.what;
    for (std::size_t i = 0; i < told.size(); ++i) EXPECT_EQ(told[i], "simulated Steam: fault: " + c.want[i]);
  }
}

// Steam deletes the files of an unsubscribed item only once the game has
// quit; until then the item reads installed and not subscribed, also to the
// next helper, and a subscription made meanwhile keeps the files as they are
// (there is nothing to fetch for a current copy).
TEST(SimSteam, AnUnsubscribedItemStaysInstalledAndSubscribingAgainKeepsItsFiles) {
  TempDir dir;
  SimScenario s;
  s.library = dir.path / "SteamLibrary";
  s.workshop_folder = (s.library / "steamapps/workshop/content/221100").string();
  s.state_file = dir.path / "state.json";
  s.items = {installed_item(11)};
  const std::string folder = s.workshop_folder + "/11";
  ASSERT_TRUE(write_installed_item({s.library, folder, 11, "Mod", 1000, s.items[0].timestamp}));
  const auto installed = InstallInfo{1000, folder, s.items[0].timestamp};
  auto same = [&](SimSteam& sim) {
    const auto info = sim.item_install_info(11);
    ASSERT_TRUE(info);
    EXPECT_EQ(std::tie(info->size_on_disk, info->folder, info->timestamp),
              std::tie(installed.size_on_disk, installed.folder, installed.timestamp));
    EXPECT_FALSE(sim.item_download_info(11).has_value());  // nothing fetched
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/addons/item_11.pbo"));
  };

  ManualClock clock;
  {
    SimSteam sim(s, clock);
    ASSERT_NE(sim.unsubscribe_item(11), kInvalidCall);
    clock.sleep_for(1s);
    EXPECT_EQ(sim.item_state(11), kStateInstalled);
    same(sim);
  }
  SimSteam next(s, clock);
  EXPECT_EQ(next.item_state(11), kStateInstalled);
  ASSERT_NE(next.subscribe_item(11), kInvalidCall);
  clock.sleep_for(1s);
  EXPECT_EQ(next.item_state(11), kStateSubscribed | kStateInstalled);
  same(next);
  EXPECT_EQ(SimSteam(s, clock).item_state(11), kStateSubscribed | kStateInstalled);
}

// Steam checks nothing of what it has installed: asked to download an item
// it has installed and current, it answers at once that the download is done
// and leaves the files as they are, even cut short since the install. One it
// has as needing an update it fetches.
TEST(SimSteam, ADownloadOfAnInstalledCurrentItemAnswersOkAndTouchesNothing) {
  TempDir dir;
  SimScenario s;
  s.library = dir.path / "SteamLibrary";
  s.workshop_folder = (s.library / "steamapps/workshop/content/221100").string();
  s.items = {installed_item(11), installed_item(12)};
  s.items[1].needs_update = true;
  for (const auto& item : s.items) {
    ASSERT_TRUE(write_installed_item(
        {s.library, fmt::format("{}/{}", s.workshop_folder, item.id), item.id, "Mod", 4000, item.timestamp}));
    std::filesystem::resize_file(fmt::format("{}/{}/addons/item_{}.pbo", s.workshop_folder, item.id, item.id), 100);
  }
  const std::string short_pbo = s.workshop_folder + "/11/addons/item_11.pbo";
  const auto written = std::filesystem::last_write_time(short_pbo);
  ManualClock clock;
  SimSteam sim(s, clock);
  ASSERT_TRUE(sim.download_item(11, true));
  ASSERT_TRUE(sim.download_item(12, true));
  clock.sleep_for(10s);
  sim.run_frame();
  std::vector<std::pair<WorkshopId, int>> results;
  while (auto m = sim.next_callback())
    if (const auto* r = std::get_if<DownloadItemResult>(&m->data)) results.emplace_back(r->item, r->result);
  EXPECT_THAT(results, ::testing::UnorderedElementsAre(std::pair<WorkshopId, int>{11, kResultOk},
                                                       std::pair<WorkshopId, int>{12, kResultOk}));
  EXPECT_EQ(sim.item_state(11), kStateSubscribed | kStateInstalled);
  EXPECT_FALSE(sim.item_download_info(11).has_value());
  EXPECT_EQ(std::filesystem::file_size(short_pbo), 100u);
  EXPECT_EQ(std::filesystem::last_write_time(short_pbo), written);
  EXPECT_GT(std::filesystem::file_size(s.workshop_folder + "/12/addons/item_12.pbo"), 49'000'000u);  // fetched whole
}

// As a session starts Steam takes stock of what it has installed: an item
// whose folder has gone from disk since (deleted behind its back) is one it
// no longer has, and a download fetches it whole; the others stay installed.
TEST(SimSteam, ASessionStartsWithoutAnItemWhoseFolderIsGone) {
  TempDir dir;
  SimScenario s;
  s.library = dir.path / "SteamLibrary";
  s.workshop_folder = (s.library / "steamapps/workshop/content/221100").string();
  s.state_file = dir.path / "state.json";
  s.items = {installed_item(11), installed_item(12)};
  for (const auto& item : s.items)
    ASSERT_TRUE(write_installed_item(
        {s.library, fmt::format("{}/{}", s.workshop_folder, item.id), item.id, "Mod", 1000, item.timestamp}));
  std::filesystem::remove_all(s.workshop_folder + "/11");
  ManualClock clock;
  {
    SimSteam sim(s, clock);
    EXPECT_EQ(sim.item_state(11), kStateSubscribed | kStateInstalled);  // until the session starts
    (void)sim.init();
    EXPECT_EQ(sim.item_state(11), kStateSubscribed);
    EXPECT_EQ(sim.item_state(12), kStateSubscribed | kStateInstalled);
  }
  SimSteam next(s, clock);
  EXPECT_EQ(next.item_state(11), kStateSubscribed);
  ASSERT_TRUE(next.download_item(11, true));
  clock.sleep_for(10s);
  EXPECT_EQ(next.item_state(11), kStateSubscribed | kStateInstalled);
  EXPECT_GT(std::filesystem::file_size(s.workshop_folder + "/11/addons/item_11.pbo"), 49'000'000u);
}

}  // namespace
}  // namespace vestrel_steam::testing
