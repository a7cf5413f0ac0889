// The download engine against the simulated Steam on virtual time.
#include "download.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "rig.hpp"
#include "sim_files.hpp"
#include "temp_dir.hpp"

namespace vestrel_steam::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::string_view kNeverStarted =
    "Steam didn't start downloading it. It may have been removed from the Workshop or made "
    "private.";
constexpr std::string_view kStopped =
    "Steam stopped downloading it. Check Steam's Downloads page, then try again.";

// Every run ends with exactly one shutdown of Steam, as its last call.
void expect_one_shutdown(const Rig& rig) {
  EXPECT_EQ(rig.journal_count("shutdown"), 1u);
  EXPECT_EQ(rig.sim.journal().back(), "shutdown");
}

TEST(ItemVerdict, Table) {
  constexpr std::uint32_t S = kStateSubscribed, I = kStateInstalled, U = kStateNeedsUpdate,
                          D = kStateDownloading, P = kStatePending;
  struct Case {
    std::uint32_t word;
    std::uint64_t seconds;
    std::uint32_t attempts;
    ItemVerdict::Kind kind;
  };
  const Case cases[] = {
      {I, 0, 0, ItemVerdict::Ready},          {I | S | 2, 9999, 9, ItemVerdict::Ready},
      {S | D, 599, 1, ItemVerdict::Wait},     {S | D, 600, 1, ItemVerdict::Fail},
      {I | U | P, 600, 1, ItemVerdict::Fail}, {I | U | P, 599, 1, ItemVerdict::Wait},
      {I | U, 7, 1, ItemVerdict::Wait},       {I | U, 8, 1, ItemVerdict::Retry},
      {I | U, 8, 2, ItemVerdict::MetadataOnly}, {S, 19, 3, ItemVerdict::Wait},
      {S, 20, 2, ItemVerdict::Retry},         {S, 20, 3, ItemVerdict::Fail},
      {0, 20, 3, ItemVerdict::Fail},          {U, 20, 0, ItemVerdict::Retry},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(item_verdict(c.word, c.seconds, c.attempts).kind, c.kind)
        << c.word << " " << c.seconds << " " << c.attempts;
  }
  EXPECT_EQ(item_verdict(S | D, 600, 0).message, kStopped);
  EXPECT_EQ(item_verdict(S, 20, 3).message, kNeverStarted);
  EXPECT_EQ(item_verdict(0, 20, 3).message,
            "Steam couldn't subscribe to it. It may have been removed from the Workshop or made "
            "private.");
}

TEST(Download, InstalledItemsAreNotSubscribedOrDownloadedAgain) {
  SimScenario s;
  s.items = {installed_item(11), installed_item(12)};
  s.items[0].title = "  Community Framework ";
  s.items[1].title = " \t ";
  Rig rig(s);
  rig.send(0s, {Op::Download, {11, 12}});
  EXPECT_EQ(rig.run(), 0);

  EXPECT_EQ(rig.journal_count("subscribe"), 0u);
  EXPECT_EQ(rig.journal_count("download"), 0u);
  auto wire = rig.out.wire();
  ASSERT_EQ(wire.size(), 3u);
  EXPECT_EQ(wire[0], R"({"ev":"ready"})");
  EXPECT_TRUE(wire[1].starts_with(R"({"ev":"progress","items":[{"id":11,"state":5,)"));
  // Titles only in done, untrimmed; a blank title is left out.
  auto done = rig.out.all<events::Done>();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_THAT(done[0].value.failed, IsEmpty());
  ASSERT_EQ(done[0].value.items.size(), 2u);
  EXPECT_EQ(done[0].value.items[0].title, "  Community Framework ");
  EXPECT_EQ(done[0].value.items[1].title, std::nullopt);
  EXPECT_EQ(done[0].value.items[0].folder, "/sim/steamapps/workshop/content/221100/11");
  expect_one_shutdown(rig);
}

// Each start: what is asked of Steam for an item by how Steam has it, and
// that it ends subscribed, installed and current. An item installed without
// a subscription (removed a moment ago, its files not yet deleted) is
// subscribed again like one that isn't there at all.
TEST(Download, EveryItemEndsSubscribedAndOnlyWhatIsntCurrentIsFetched) {
  constexpr std::uint32_t S = kStateSubscribed, I = kStateInstalled;
  constexpr std::uint32_t kOld = 1'600'000'000, kNew = 1'700'000'000;
  const std::string newer = "11 has a newer Workshop version than Steam knows; asking Steam to update it";
  struct Case {
    const char* what;
    bool subscribed, installed, needs_update;
    std::uint32_t timestamp;  // of the installed copy; the Workshop's is kNew
    std::size_t subscribes, downloads;
    std::vector<std::string> diags;
  };
  const Case cases[] = {
      {"subscribed and current", true, true, false, kNew, 0, 0, {}},
      {"current, no longer subscribed", false, true, false, kNew, 1, 0, {}},
      {"older than the Workshop's, no longer subscribed", false, true, false, kOld, 1, 1, {newer}},
      {"older than the Workshop's", true, true, false, kOld, 0, 1, {newer}},
      {"marked for an update, no longer subscribed", false, true, true, kNew, 1, 1, {}},
      {"subscribed, not installed", true, false, false, 0, 0, 1, {}},
      {"neither", false, false, false, 0, 1, 1, {}},
  };
  for (const auto& c : cases) {
    SimScenario s;
    SimItem item = fresh_item(11);
    item.subscribed = c.subscribed;
    item.installed = c.installed;
    item.needs_update = c.needs_update;
    item.timestamp = c.timestamp;
    item.time_updated = kNew;
    s.items = {item};
    Rig rig(s);
    rig.send(0s, {Op::Download, {11}});
    rig.run();

    EXPECT_EQ(rig.journal_count("subscribe 11"), c.subscribes) << c.what;
    EXPECT_EQ(rig.journal_count("download 11"), c.downloads) << c.what;
    EXPECT_EQ(rig.out.diag_lines(), c.diags) << c.what;
    EXPECT_THAT(rig.out.all<events::ItemFailed>(), IsEmpty()) << c.what;
    auto done = rig.out.all<events::Done>();
    ASSERT_EQ(done.size(), 1u) << c.what;
    EXPECT_THAT(done[0].value.failed, IsEmpty()) << c.what;
    const ItemInfo& got = done[0].value.items.at(0);
    EXPECT_EQ(got.state, S | I) << c.what;
    EXPECT_EQ(got.timestamp, kNew) << c.what;
    // Nothing waits on a download that isn't needed: settled within a few
    // ticks of the subscribe answer, or once the download itself is done.
    EXPECT_LT(done[0].at, c.downloads ? 5s : 2s) << c.what;
  }
}

// A mod removed on the Mods page keeps its files until Steam deletes them; a
// join that needs it before then subscribes to it again, and the files stay
// as they are: nothing is fetched. Another mod, subscribed and current, is
// left alone.
TEST(Download, ARemovedModStillOnDiskIsSubscribedAgainAndItsFilesKept) {
  TempDir dir;
  const fs::path library = dir.path / "SteamLibrary";
  SimScenario s;
  s.library = library;
  s.workshop_folder = (library / "steamapps/workshop/content/221100").string();
  s.items = {installed_item(11), installed_item(12)};
  for (const auto& item : s.items) {
    ASSERT_TRUE(write_installed_item({library, fmt::format("{}/{}", s.workshop_folder, item.id), item.id,
                                      "Mod", item.size_on_disk, item.timestamp}));
  }
  const fs::path addon = fs::path(s.workshop_folder) / "11/addons/item_11.pbo";
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(addon, long_ago);
  Rig rig(s);
  rig.send(0s, {Op::Unsubscribe, {11}});
  rig.clock.at(3s, [&] { EXPECT_EQ(rig.sim.item_state(11), kStateInstalled); });
  rig.send(5s, {Op::Download, {11, 12}});
  rig.run();

  EXPECT_EQ(rig.sim.journal(), (std::vector<std::string>{"init", "unsubscribe 11", "query 2", "subscribe 11",
                                                         "query 2", "shutdown"}));
  auto done = rig.out.all<events::Done>();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_THAT(done[0].value.failed, IsEmpty());
  for (const auto& item : done[0].value.items) {
    EXPECT_EQ(item.state, kStateSubscribed | kStateInstalled) << item.id;
    EXPECT_EQ(item.folder, fmt::format("{}/{}", s.workshop_folder, item.id));
  }
  EXPECT_LT(done[0].at - 5s, 2s);
  EXPECT_TRUE(fs::is_regular_file(fs::path(s.workshop_folder) / "11/mod.cpp"));
  EXPECT_EQ(fs::last_write_time(addon), long_ago);
  EXPECT_THAT(rig.out.diag_lines(), IsEmpty());
}

// Files cut short after Steam installed them are nothing Steam knows of: the
// item reads subscribed, installed and current. Asked for again (refetch), it
// gets a high-priority download request all the same, the item is watched as
// an update until Steam answers, and Steam's answer ("ready") is all the
// engine goes by; the short file stays as it is. A Steam that answers
// nothing gets a second request, and after 8 still seconds each the
// installed files are used. An item removed a moment ago is subscribed again first. Another
// item, not asked for again, is left alone.
TEST(Download, AnItemAskedForAgainGetsADownloadRequestWhateverSteamsState) {
  const std::string asking = "asking Steam to fetch 11 again";
  const std::string nothing = "Steam fetched nothing again for 11; using the installed files";
  const struct {
    const char* what;
    bool subscribed;
    bool answers;
    std::size_t subscribes, downloads;
    std::vector<std::string> diags;
    Clock::Duration done_before;
  } cases[] = {
      {"subscribed and current", true, true, 0, 1, {asking}, 2s},
      {"removed a moment ago", false, true, 1, 1, {asking}, 2s},
      // Nor anything else: the details queries are given up on after 15 s each.
      {"Steam never answers", true, false, 0, 2, {asking, nothing}, 50s},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path library = dir.path / "SteamLibrary";
    SimScenario s;
    s.library = library;
    s.workshop_folder = (library / "steamapps/workshop/content/221100").string();
    s.items = {installed_item(11), installed_item(12)};
    s.items[0].subscribed = c.subscribed;
    s.items[0].download.bytes = 4000;
    s.answers = c.answers;
    for (const auto& item : s.items)
      ASSERT_TRUE(write_installed_item({library, fmt::format("{}/{}", s.workshop_folder, item.id), item.id, "Mod",
                                        4000, item.timestamp}));
    const fs::path pbo = fs::path(s.workshop_folder) / "11/addons/item_11.pbo";
    fs::resize_file(pbo, 100);
    const auto written = fs::last_write_time(pbo);
    Rig rig(s);
    rig.send(0s, {Op::Download, {11, 12}, {11}});
    rig.run();

    EXPECT_EQ(rig.journal_count("subscribe 11"), c.subscribes) << c.what;
    EXPECT_EQ(rig.journal_count("download 11"), c.downloads) << c.what;
    EXPECT_EQ(rig.journal_count("download 12"), 0u) << c.what;
    EXPECT_EQ(rig.out.diag_lines(), c.diags) << c.what;
    auto done = rig.out.all<events::Done>();
    ASSERT_EQ(done.size(), 1u) << c.what;
    EXPECT_THAT(done[0].value.failed, IsEmpty()) << c.what;
    for (const auto& item : done[0].value.items)
      EXPECT_EQ(item.state, kStateSubscribed | kStateInstalled) << c.what << " " << item.id;
    EXPECT_LT(done[0].at, c.done_before) << c.what;
    EXPECT_EQ(fs::file_size(pbo), 100u) << c.what;
    EXPECT_EQ(fs::last_write_time(pbo), written) << c.what;
  }
}

TEST(Download, NewItemIsSubscribedDownloadedWithGrowingProgressAndDone) {
  SimScenario s;
  s.items = {fresh_item(21)};
  s.items[0].download.bytes = 1000;
  s.items[0].download.takes = 4s;
  s.items[0].title = "Trader";
  Rig rig(s);
  rig.send(0s, {Op::Download, {21}});
  rig.run();

  EXPECT_EQ(rig.sim.journal(), (std::vector<std::string>{"init", "query 1", "subscribe 21",
                                                         "download 21", "query 1", "shutdown"}));
  auto progress = rig.out.all<events::Progress>();
  ASSERT_GE(progress.size(), 8u);
  // Every half second, and the bytes only grow.
  std::uint64_t last = 0;
  for (std::size_t i = 1; i < progress.size(); ++i) {
    EXPECT_EQ(progress[i].at - progress[i - 1].at, 500ms);
    const auto& item = progress[i].value.items.at(0);
    if (item.done) {
      EXPECT_GE(*item.done, last);
      last = *item.done;
      EXPECT_EQ(item.total, 1000u);
    }
  }
  EXPECT_GT(last, 0u);
  auto done = rig.out.all<events::Done>();
  ASSERT_EQ(done.size(), 1u);
  const auto& item = done[0].value.items.at(0);
  EXPECT_TRUE(item_is_ready(item.state));
  EXPECT_EQ(item.title, "Trader");
  EXPECT_EQ(item.size_on_disk, 1000u);
  EXPECT_THAT(done[0].value.failed, IsEmpty());
  expect_one_shutdown(rig);
}

TEST(Download, SubscribedItemThatNeverStartsIsRetriedThenFailsAtAboutSixtySeconds) {
  SimScenario s;
  s.items = {subscribed_item(31)};
  s.items[0].download.starts = false;
  Rig rig(s);
  rig.send(0s, {Op::Download, {31}});
  // A result of another app for the same id changes nothing.
  rig.clock.at(5s, [&] { rig.sim.push_download_result(999, 31, 16); });
  rig.run();

  EXPECT_EQ(rig.journal_count("download"), 3u);
  auto failed = rig.out.all<events::ItemFailed>();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].value, (events::ItemFailed{31, std::string(kNeverStarted)}));
  // The details query takes 0.3 s; requests at 0, 20 and 40 s after it.
  EXPECT_NEAR(seconds(failed[0].at), 60.3, 0.6);
  EXPECT_THAT(rig.out.diag_lines(), IsEmpty());
  auto done = rig.out.all<events::Done>();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_THAT(done[0].value.failed, ElementsAre(31u));
  // The failed item is still reported in done.
  EXPECT_EQ(done[0].value.items.at(0).id, 31u);
  expect_one_shutdown(rig);
}

TEST(Download, StallFailsAfterSixHundredSecondsWithoutChange) {
  SimScenario s;
  s.items = {subscribed_item(41)};
  s.items[0].download.bytes = 1000;
  s.items[0].download.takes = 10s;
  s.items[0].download.stall_at = 500;  // reached 5 s into the download
  Rig rig(s);
  rig.send(0s, {Op::Download, {41}});
  rig.run();

  auto failed = rig.out.all<events::ItemFailed>();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].value.message, kStopped);
  // 0.3 s details, 0.2 s queued, 5 s of bytes, then 600 s of nothing.
  EXPECT_NEAR(seconds(failed[0].at), 605.5, 1.0);
  EXPECT_EQ(rig.journal_count("download"), 1u);
}

TEST(Download, BytesStillGrowingNeverFailHoweverLong) {
  SimScenario s;
  s.items = {subscribed_item(42)};
  s.items[0].download.bytes = 2'000'000;
  s.items[0].download.takes = 2000s;
  Rig rig(s);
  rig.send(0s, {Op::Download, {42}});
  rig.run();

  EXPECT_THAT(rig.out.all<events::ItemFailed>(), IsEmpty());
  auto done = rig.out.all<events::Done>();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_GT(seconds(done[0].at), 2000.0);
  EXPECT_THAT(done[0].value.failed, IsEmpty());
}

TEST(Download, DownloadErrorsAreRetriedThenTheThirdFails) {
  SimScenario s;
  s.items = {subscribed_item(51), subscribed_item(52)};
  s.items[0].download.errors = {16, 16, 9};
  s.items[1].download.errors = {16};  // one error, then it works
  Rig rig(s);
  rig.send(0s, {Op::Download, {51, 52}});
  rig.run();

  auto failed = rig.out.all<events::ItemFailed>();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].value, (events::ItemFailed{51, "Steam couldn't download it (a file was not found)."}));
  EXPECT_THAT(rig.out.diag_lines(),
              ElementsAre("download of 51 reported operation timed out",
                          "download of 52 reported operation timed out",
                          "download of 51 reported operation timed out",
                          "download of 51 reported a file was not found"));
  auto done = rig.out.all<events::Done>();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_THAT(done[0].value.failed, ElementsAre(51u));
  EXPECT_TRUE(item_is_ready(done[0].value.items.at(1).state));
}

TEST(Download, NewerWorkshopVersionThatNeverComesIsAMetadataOnlyUpdate) {
  SimScenario s;
  s.items = {installed_item(61, 1000)};
  s.items[0].time_updated = 2000;
  s.items[0].download.starts = false;
  Rig rig(s);
  rig.send(0s, {Op::Download, {61}});
  rig.run();

  EXPECT_EQ(rig.journal_count("download"), 2u);
  auto diags = rig.out.diags;
  ASSERT_EQ(diags.size(), 2u);
  EXPECT_EQ(diags[0].value, "61 has a newer Workshop version than Steam knows; asking Steam to update it");
  EXPECT_EQ(diags[1].value, "61 looks like a metadata-only update; using the installed files");
  // 8 s of stillness after each of the two requests.
  EXPECT_NEAR(seconds(diags[1].at - diags[0].at), 16.0, 1.0);
  auto done = rig.out.all<events::Done>();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_THAT(done[0].value.failed, IsEmpty());
}

TEST(Download, NewerWorkshopVersionThatSteamFetchesEndsReadyWithTheNewTimestamp) {
  SimScenario s;
  s.items = {installed_item(62, 1000), installed_item(63, 2000), installed_item(64, 1000)};
  s.items[0].time_updated = 2000;
  s.items[1].time_updated = 2000;                      // equal: current
  s.items[2].time_updated = 2000;
  s.items[2].listed = false;                           // no details: current as far as we know
  Rig rig(s);
  rig.send(0s, {Op::Download, {62, 63, 64}});
  rig.run();

  EXPECT_EQ(rig.sim.journal().at(2), "download 62");
  EXPECT_EQ(rig.journal_count("download"), 1u);
  auto done = rig.out.all<events::Done>();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].value.items.at(0).timestamp, 2000u);
  EXPECT_THAT(done[0].value.failed, IsEmpty());
}

TEST(Download, InstalledWithoutInstallInfoCountsAsTimestampZero) {
  SimScenario s;
  s.items = {installed_item(65, 1000)};
  s.items[0].install_info = false;
  Rig rig(s);
  rig.send(0s, {Op::Download, {65}});
  rig.run();
  EXPECT_EQ(rig.out.diag_lines().at(0),
            "65 has a newer Workshop version than Steam knows; asking Steam to update it");
}

TEST(Download, SubscribeNeverAnsweredFailsAtTheFirstTickAfterSixtySeconds) {
  SimScenario s;
  s.items = {fresh_item(71)};
  s.items[0].subscribe.never = true;
  Rig rig(s);
  rig.send(0s, {Op::Download, {71}});
  rig.run();

  auto failed = rig.out.all<events::ItemFailed>();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].value.message,
            "Steam didn't answer the subscribe request. Restart Steam, then try again.");
  // The first tick is the run's start; ticks every 0.5 s from there: 60.0 s
  // exactly still waits, 60.5 s fails.
  const auto first_tick = rig.out.all<events::Progress>().at(0).at;
  EXPECT_EQ(failed[0].at - first_tick, 60500ms);
  EXPECT_EQ(rig.journal_count("download"), 0u);
}

TEST(Download, SubscribeRefusedFailsWithSteamsReason) {
  SimScenario s;
  s.items = {fresh_item(72)};
  s.items[0].listed = false;
  s.items[0].subscribe.result = 9;
  Rig rig(s);
  rig.send(0s, {Op::Download, {72}});
  rig.run();

  auto failed = rig.out.all<events::ItemFailed>();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].value.message,
            "Steam couldn't subscribe to it (a file was not found). It may have been removed "
            "from the Workshop or made private.");
}

TEST(Download, SubscribeSteamRefusesOutrightFailsAtOnce) {
  SimScenario s;
  s.items = {fresh_item(75), fresh_item(76), fresh_item(77)};
  s.items[0].subscribe.refused = true;
  s.items[2].subscribe.refused = true;
  Rig rig(s);
  rig.send(0s, {Op::Download, {75, 76, 77}});
  rig.run();

  const std::string refused =
      "Steam couldn't subscribe to it. It may have been removed from the Workshop or made private.";
  auto failed = rig.out.all<events::ItemFailed>();
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_EQ(failed[0].value, (events::ItemFailed{75, refused}));
  EXPECT_EQ(failed[1].value, (events::ItemFailed{77, refused}));
  // Given up before the first tick writes its progress, not a minute later.
  const auto& written = rig.out.events;
  const auto first_progress = std::ranges::find_if(
      written, [](const auto& e) { return std::holds_alternative<events::Progress>(e.value); });
  ASSERT_NE(first_progress, written.end());
  EXPECT_EQ(std::count_if(written.begin(), first_progress,
                          [](const auto& e) { return std::holds_alternative<events::ItemFailed>(e.value); }),
            2);
  EXPECT_THAT(rig.out.diag_lines(),
              ElementsAre("subscribe_item(75) returned no call", "subscribe_item(77) returned no call"));
  // The item Steam took goes on as usual.
  auto done = rig.out.all<events::Done>();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_LT(done[0].at, 10s);
  EXPECT_THAT(done[0].value.failed, ElementsAre(75u, 77u));
  EXPECT_TRUE(item_is_ready(done[0].value.items.at(1).state));
  EXPECT_EQ(rig.journal_count("download 75"), 0u);
  expect_one_shutdown(rig);
}

TEST(Download, LateSubscribeAnswerBringsAFailedItemBack) {
  SimScenario s;
  s.items = {fresh_item(73), subscribed_item(74)};
  s.items[0].subscribe.after = 70s;
  s.items[1].download.takes = 100s;  // keeps the run going
  Rig rig(s);
  rig.send(0s, {Op::Download, {73, 74}});
  rig.run();

  auto failed = rig.out.all<events::ItemFailed>();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].value.id, 73u);
  auto done = rig.out.all<events::Done>();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_THAT(done[0].value.failed, IsEmpty());
  EXPECT_TRUE(item_is_ready(done[0].value.items.at(0).state));
}

TEST(Download, CancelStopsCleanlyAndTheHelperStaysIdle) {
  SimScenario s;
  s.items = {fresh_item(81)};
  s.items[0].download.takes = 100s;
  Rig rig(s);
  rig.send(0s, {Op::Download, {81}});
  rig.send(5s, {Op::Cancel, {}});
  rig.send(6s, {Op::Status, {81}});
  rig.run();

  auto wire = rig.out.wire();
  ASSERT_GE(wire.size(), 4u);
  EXPECT_EQ(wire[wire.size() - 2], R"({"ev":"cancelled"})");
  EXPECT_TRUE(wire.back().starts_with(R"({"ev":"status","items":[{"id":81,)"));
  EXPECT_THAT(rig.out.all<events::Done>(), IsEmpty());
  auto cancelled = rig.out.all<events::Cancelled>();
  EXPECT_LE(cancelled.at(0).at - 5s, 50ms);
  expect_one_shutdown(rig);
}

TEST(Download, RequestsDuringADownloadAreRefusedAndItGoesOn) {
  SimScenario s;
  s.items = {fresh_item(82)};
  Rig rig(s);
  rig.send(0s, {Op::Download, {82}});
  rig.send(1s, {Op::Status, {82}});
  rig.send_line(1200ms, "not json");
  rig.run();

  auto rejected = rig.out.all<events::Rejected>();
  ASSERT_EQ(rejected.size(), 2u);
  EXPECT_EQ(rejected[0].value.message, "Tarnwick sent Steam a request it couldn't read.");
  EXPECT_EQ(rig.out.diag_lines().at(0), "bad request: busy downloading; only cancel or quit");
  EXPECT_THAT(rig.out.all<events::Status>(), IsEmpty());
  EXPECT_EQ(rig.out.all<events::Done>().size(), 1u);
}

TEST(Download, QuitDuringADownloadEndsWithoutAnotherEvent) {
  SimScenario s;
  s.items = {fresh_item(83)};
  s.items[0].download.takes = 100s;
  Rig rig(s);
  rig.send(0s, {Op::Download, {83}});
  rig.send(3s, {Op::Quit, {}});
  EXPECT_EQ(rig.run(), 0);

  ASSERT_FALSE(rig.out.events.empty());
  EXPECT_TRUE(std::holds_alternative<events::Progress>(rig.out.events.back().value));
  EXPECT_LE(rig.out.events.back().at, 3s);
  expect_one_shutdown(rig);
}

TEST(Download, DetailsGoOutInBatchesOfFifty) {
  SimScenario s;
  std::vector<WorkshopId> ids;
  for (WorkshopId id = 1; id <= 120; ++id) {
    s.items.push_back(installed_item(id));
    ids.push_back(id);
  }
  Rig rig(s);
  rig.send(0s, {Op::Download, ids});
  rig.run();

  std::vector<std::string> queries;
  for (const auto& line : rig.sim.journal())
    if (line.starts_with("query")) queries.push_back(line);
  EXPECT_THAT(queries, ElementsAre("query 50", "query 50", "query 20", "query 50", "query 50", "query 20"));
  EXPECT_EQ(rig.sim.open_queries(), 0u);
  EXPECT_EQ(rig.out.all<events::Done>().at(0).value.items.size(), 120u);
}

TEST(Download, DetailsThatNeverAnswerAreGivenUpAfterFifteenSecondsAndReleased) {
  SimScenario never;
  never.details.never = true;
  SimScenario late;  // answers that come after the helper gave up
  late.details.after = 20s;
  for (SimScenario s : {never, late}) {
    s.items = {installed_item(91)};
    Rig rig(s);
    rig.send(0s, {Op::Download, {91}});
    rig.send(40s, {Op::Status, {91}});
    rig.run();

    auto progress = rig.out.all<events::Progress>();
    ASSERT_FALSE(progress.empty());
    EXPECT_NEAR(seconds(progress[0].at), 15.0, 0.1);
    auto done = rig.out.all<events::Done>();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_NEAR(seconds(done[0].at), 30.0, 0.2);
    EXPECT_EQ(done[0].value.items.at(0).title, std::nullopt);
    // Each query was released when it was given up on; a late answer finds
    // nobody to read or release it again.
    EXPECT_EQ(rig.sim.open_queries(), 0u);
    EXPECT_THAT(rig.sim.faults(), IsEmpty());
    EXPECT_THAT(rig.out.diag_lines(), IsEmpty());
  }
}

TEST(Download, DetailsFailuresAreLoggedAndTheRunGoesOn) {
  {
    SimScenario s;
    s.details.result = 16;
    s.items = {installed_item(92)};
    Rig rig(s);
    rig.send(0s, {Op::Download, {92}});
    rig.run();
    EXPECT_THAT(rig.out.diag_lines(), ElementsAre("Workshop details query failed: operation timed out",
                                                  "Workshop details query failed: operation timed out"));
    EXPECT_EQ(rig.sim.open_queries(), 0u);
    EXPECT_THAT(rig.sim.faults(), IsEmpty());
    EXPECT_EQ(rig.out.all<events::Done>().size(), 1u);
  }
  {
    SimScenario s;
    s.details_create_fails = true;
    s.items = {installed_item(93)};
    Rig rig(s);
    rig.send(0s, {Op::Download, {93}});
    rig.run();
    EXPECT_EQ(rig.out.diag_lines().at(0), "couldn't make a Workshop details query: invalid query handle");
    EXPECT_EQ(rig.out.all<events::Done>().size(), 1u);
  }
  {
    // Steam refuses to send the query: it is released, and nothing is waited for.
    SimScenario s;
    s.details.refused = true;
    s.items = {installed_item(94)};
    Rig rig(s);
    rig.send(0s, {Op::Download, {94}});
    rig.run();
    EXPECT_THAT(rig.out.diag_lines(), ElementsAre("Workshop details query failed: invalid call handle",
                                                  "Workshop details query failed: invalid call handle"));
    EXPECT_EQ(rig.journal_count("query"), 2u);
    EXPECT_EQ(rig.sim.open_queries(), 0u);
    EXPECT_THAT(rig.sim.faults(), IsEmpty());
    auto done = rig.out.all<events::Done>();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].at, 0s);
  }
}

TEST(Download, SteamRefusingTheDownloadRequestIsLoggedAndRetried) {
  SimScenario s;
  s.items = {subscribed_item(94)};
  s.items[0].download.accept = false;
  Rig rig(s);
  rig.send(0s, {Op::Download, {94}});
  rig.run();
  EXPECT_THAT(rig.out.diag_lines(), ElementsAre("download_item(94) returned false",
                                                "download_item(94) returned false",
                                                "download_item(94) returned false"));
  EXPECT_EQ(rig.out.all<events::ItemFailed>().at(0).value.message, kNeverStarted);
}

}  // namespace
}  // namespace vestrel_steam::testing
