// The mods commands as the page calls them, on a fake home named by HOME.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "fake_home/fake_home.hpp"
#include "mods/mods_state.hpp"
#include "testing/home_variable.hpp"
#include "testing/test_app.hpp"

namespace {

namespace fs = std::filesystem;
using tarnwick::testing::TestApp;

using tarnwick::testing::HomeVariable;

TEST(ModsCommands, ACheckReportsEachModAndOnlyOneCheckRunsAtATime) {
  tarnwick::fake::TempDir dir;
  auto scene = tarnwick::fake::build_standard_home(dir.path() / "home", {.mods_fixture = true});
  HomeVariable home(scene.home);
  TestApp t;

  auto [kind, text] = t.call("mods_scan");
  ASSERT_EQ(kind, "value") << text;
  const auto scan = nlohmann::json::parse(text);
  EXPECT_EQ(scan["mods"].size(), 15u);
  EXPECT_EQ(scan["walked"], 15);

  auto [check_kind, check_text] = t.call("mods_check");
  ASSERT_EQ(check_kind, "value") << check_text;
  EXPECT_EQ(nlohmann::json::parse(check_text)["cancelled"], false);
  std::vector<std::string> progress;
  for (const auto& [name, payload] : t.shell.events())
    if (name == "mods-check") progress.push_back(payload);
  ASSERT_EQ(progress.size(), 15u);
  EXPECT_EQ(progress.front(), R"({"done":1,"total":15})");
  EXPECT_EQ(progress.back(), R"({"done":15,"total":15})");

  // A check holds the slot: a second one is refused; cancel reaches the first.
  auto& state = t.app.state()->mods_state;
  auto token = tarnwick::mods::begin_check(state);
  ASSERT_TRUE(token);
  EXPECT_EQ(t.call("mods_check"), std::make_pair(std::string("error"), std::string("Tarnwick is already checking your mods.")));
  EXPECT_EQ(t.call("mods_check_cancel"), std::make_pair(std::string("value"), std::string("null")));
  EXPECT_TRUE((*token)->cancel.load());
  tarnwick::mods::end_check(state);
  EXPECT_EQ(t.call("mods_check_cancel"), std::make_pair(std::string("value"), std::string("null")));
}

// A download may rewrite a mod's folder under the manifest record it had
// (a repair fetches the version already installed), so whatever it answers,
// the next scan walks its mods again, and only those.
class AfterADownload : public ::testing::TestWithParam<const char*> {};

TEST_P(AfterADownload, TheNextScanWalksThoseModsAgain) {
  tarnwick::fake::TempDir dir;
  tarnwick::fake::WorkshopItem fetched{.id = 2000000104, .title = "Map Assets", .size = 96'000'000};
  tarnwick::fake::WorkshopItem other{.id = 2000000105, .title = "Other", .size = 5'000'000};
  auto scene = tarnwick::fake::build_standard_home(dir.path() / "home", {.workshop = {fetched, other}});
  HomeVariable home(scene.home);
  TestApp t;
  auto walked = [&] {
    auto [kind, text] = t.call("mods_scan");
    EXPECT_EQ(kind, "value") << text;
    return nlohmann::json::parse(text)["walked"].get<int>();
  };
  EXPECT_EQ(walked(), 2);
  EXPECT_EQ(walked(), 0);
  // Here Steam isn't running, so the download fails; its mod is walked again all the same.
  EXPECT_EQ(t.call(GetParam(), fmt::format(R"({{"mods":[[{}]],"force":true}})", fetched.id)).first, "error");
  EXPECT_EQ(walked(), 1);
  EXPECT_EQ(walked(), 0);
}

INSTANTIATE_TEST_SUITE_P(ModsCommands, AfterADownload, ::testing::Values("mods_download", "join_download"));

// The local game names the installed mods whose files are damaged, which a
// join fetches again; once Steam has put one right, under the same manifest
// record, no longer.
TEST(ModsCommands, TheLocalGameNamesTheDamagedMods) {
  tarnwick::fake::TempDir dir;
  tarnwick::fake::WorkshopItem damaged{.id = 2000000104, .title = "Map Assets", .size = 96'000'000, .damaged = true};
  tarnwick::fake::WorkshopItem whole{.id = 2000000105, .title = "Other", .size = 5'000'000};
  auto scene = tarnwick::fake::build_standard_home(dir.path() / "home", {.workshop = {damaged, whole}});
  HomeVariable home(scene.home);
  TestApp t;
  auto damaged_now = [&] {
    auto [kind, text] = t.call("local_game");
    EXPECT_EQ(kind, "value") << text;
    return nlohmann::json::parse(text)["damagedMods"].get<std::vector<std::uint64_t>>();
  };
  EXPECT_EQ(damaged_now(), std::vector<std::uint64_t>{damaged.id});
  EXPECT_EQ(damaged_now(), std::vector<std::uint64_t>{damaged.id});
  // Steam writes the game file whole again; the manifest stays as it was.
  const fs::path folder = scene.library / "steamapps/workshop/content/221100" / std::to_string(damaged.id);
  tarnwick::fake::write_sparse_file(folder / "addons" / fmt::format("item_{}.pbo", damaged.id), damaged.size);
  EXPECT_EQ(damaged_now(), std::vector<std::uint64_t>{});
}

TEST(ModsCommands, DownloadRefusesMoreThan512ModsBeforeAnythingElse) {
  TestApp t;
  std::string mods = "[";
  for (int i = 1; i <= 513; ++i) mods += (i > 1 ? ",[" : "[") + std::to_string(i) + "]";
  mods += "]";
  // Taken by another job: the count is still refused first.
  ASSERT_TRUE(t.app.state()->steam_jobs.begin(0));
  EXPECT_EQ(t.call("mods_download", R"({"mods":)" + mods + R"(,"force":false})"),
            std::make_pair(std::string("error"), std::string("too many mods")));
  EXPECT_EQ(t.call("mods_download", R"({"mods":[[1]],"force":false})").second.find("invalid"), std::string::npos);
}

}  // namespace
