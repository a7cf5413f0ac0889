#include "join/mod_download.hpp"

#include <gtest/gtest.h>

#include <set>

#include "fake_home/fake_home.hpp"
#include "fake_home/fake_system.hpp"
#include "join/launch.hpp"
#include "testing/test_app.hpp"

namespace tarnwick::join {
namespace {

using Json = nlohmann::ordered_json;

// A world on a fake clock: sleeping only counts, progress is kept, and the
// hooks can act on a given tick.
struct FakeWorld {
  bool dayz = false;
  bool test_mode = true;
  SteamState steam{true, true};
  int steam_asked = 0;
  SteamPair installed_steams{true, false};
  std::optional<SteamKind> holder = SteamKind::kNative;
  bool shared_library = false;  // the other Steam lists DayZ's library too
  int holder_asked = 0;
  // What the holder's libraries have, and what every other answer gives: a
  // download that judges another Steam's copies sees `elsewhere`.
  mods::InstalledItems installed;
  mods::InstalledItems elsewhere;
  std::set<std::uint64_t> damaged;  // files damaged, wherever installed
  int damage_asked = 0;
  std::string printed;
  std::vector<Json> events;
  int sleeps = 0;
  std::function<void(int tick)> on_sleep;
  std::vector<std::vector<std::uint64_t>> downloads;
  std::vector<std::vector<std::uint64_t>> refetches;
  std::expected<DownloadResult, std::string> download_answer = DownloadResult{.ok = true};
  // What Steam does to the world at each download (the count from 1).
  std::function<void(int download)> on_download;
  std::vector<std::vector<std::uint64_t>> unsubscribed;
  // Every id let go unless set.
  std::optional<std::expected<vestrel_steam::RemovalLists, std::string>> unsubscribe_answer;
  std::vector<std::uint64_t> discarded;
  std::vector<std::string> diags;
  DownloadFor who = DownloadFor::kJoin;
  std::string_view retry = kRetryPlay;

  DownloadWorld world() {
    DownloadWorld w;
    w.who = who;
    w.retry = retry;
    w.dayz_running = [this] { return dayz; };
    w.test_mode = [this] { return test_mode; };
    w.dayz_steam = [this] {
      ++holder_asked;
      return holder ? std::optional(DayzSteam{*holder, shared_library}) : std::nullopt;
    };
    w.steam_state = [this](std::optional<SteamKind> of) {
      EXPECT_EQ(of, holder);
      ++steam_asked;
      return steam;
    };
    w.installed_steams = [this] { return installed_steams; };
    w.installed_items = [this](std::optional<SteamKind> of) { return of == holder ? installed : elsewhere; };
    w.damaged = [this](std::optional<SteamKind> of, const mods::InstalledItems& items) {
      EXPECT_EQ(of, holder);
      ++damage_asked;
      std::vector<std::uint64_t> out;
      for (auto id : damaged)
        if (items.contains(id)) out.push_back(id);
      return out;
    };
    w.print = [this](std::string_view s) { printed += s; };
    w.emit = [this](const Json& j) { events.push_back(j); };
    w.sleep = [this](std::chrono::milliseconds d) {
      EXPECT_EQ(d, std::chrono::milliseconds(250));
      ++sleeps;
      if (on_sleep) on_sleep(sleeps);
    };
    w.download = [this](const std::vector<std::uint64_t>& ids, const std::vector<std::uint64_t>& refetch,
                        const std::atomic<bool>&) {
      downloads.push_back(ids);
      refetches.push_back(refetch);
      if (on_download) on_download(static_cast<int>(downloads.size()));
      return download_answer;
    };
    w.unsubscribe = [this](const std::vector<std::uint64_t>& ids, const std::atomic<bool>&)
        -> std::expected<vestrel_steam::RemovalLists, std::string> {
      unsubscribed.push_back(ids);
      if (unsubscribe_answer) return *unsubscribe_answer;
      return vestrel_steam::RemovalLists{ids, {}, {}};
    };
    w.discard = [this](std::optional<SteamKind> of, std::uint64_t id) -> std::expected<void, std::string> {
      EXPECT_EQ(of, holder);
      discarded.push_back(id);
      return {};
    };
    w.diag = [this](std::string_view line) { diags.emplace_back(line); };
    return w;
  }
};

std::vector<WantedMod> mods(std::initializer_list<WantedMod> m) { return m; }

Json item(std::uint64_t id, std::uint32_t state) { return {{"id", id}, {"state", state}}; }
Json item(std::uint64_t id, std::uint32_t state, std::uint64_t done, std::uint64_t total) {
  return {{"id", id}, {"state", state}, {"done", done}, {"total", total}};
}

TEST(DistinctWantedMods, FirstOfEachIdStaysAndZeroGoes) {
  EXPECT_EQ(distinct_wanted_mods(mods({{5, 0}, {5, 9}, {0, 3}, {6, 1}})), mods({{5, 0}, {6, 1}}));
}

TEST(DownloadWantedMods, NothingToFetchAnswersAtOnceWhateverTheWorld) {
  FakeWorld f;
  f.dayz = true;
  f.test_mode = false;
  f.steam = {false, false};
  SteamJobs jobs;
  for (auto list : {mods({}), mods({{0, 0}, {0, 5}})}) {
    auto r = download_wanted_mods(jobs, 0, list, false, f.world());
    ASSERT_TRUE(r);
    EXPECT_EQ(to_json(*r).dump(), R"({"ok":true,"cancelled":false,"failed":[],"dryRun":[]})");
  }
  EXPECT_TRUE(f.printed.empty());
}

// A join's refusals end "press Play again"; the Mods page has no Play.
TEST(DownloadWantedMods, RefusalsInOrder) {
  const struct {
    const char* what;
    bool dayz;
    bool test_mode;
    SteamState steam;
    bool busy;
    std::string_view for_join, for_mods_page;
  } cases[] = {
      {"DayZ runs, even in test mode", true, true, {true, true}, false,
       "DayZ is already running. Close it first, then press Play again.",
       "DayZ is already running. Close it first, then try again."},
      {"Steam closed", false, false, {false, false}, false, "Steam isn't running. Start Steam, then press Play again.",
       "Steam isn't running. Start Steam, then try again."},
      {"Steam signed out", false, false, {true, false}, false,
       "Steam is open but not signed in (or is in offline mode). Sign in to Steam, then press Play again.",
       "Steam is open but not signed in (or is in offline mode). Sign in to Steam, then try again."},
      {"another job runs", false, false, {true, true}, true, kAlreadyGettingMods, kAlreadyGettingMods},
      {"another job runs, test mode", false, true, {false, false}, true, kAlreadyGettingMods, kAlreadyGettingMods},
  };
  for (const auto& c : cases) {
    for (const DownloadFor who : {DownloadFor::kJoin, DownloadFor::kModsPage}) {
      FakeWorld f;
      f.dayz = c.dayz;
      f.test_mode = c.test_mode;
      f.steam = c.steam;
      f.retry = who == DownloadFor::kJoin ? kRetryPlay : kRetryOnModsPage;
      SteamJobs jobs;
      if (c.busy) {
        ASSERT_TRUE(jobs.begin(0));
      }
      const std::string_view want = who == DownloadFor::kJoin ? c.for_join : c.for_mods_page;
      EXPECT_EQ(download_wanted_mods(jobs, 0, mods({{7, 0}}), false, f.world()), std::unexpected(std::string(want)))
          << c.what;
      EXPECT_TRUE(f.downloads.empty()) << c.what;
      EXPECT_EQ(jobs.busy(), c.busy) << c.what;
    }
  }
}

// A join fetches nothing for a DayZ that isn't there: with DayZ in no
// library its download is refused before test mode or Steam is asked, and
// no job runs. The Mods page still fetches what it is asked for.
TEST(DownloadWantedMods, AJoinWithoutDayzFetchesNothing) {
  for (const bool test_mode : {false, true}) {
    FakeWorld f;
    f.holder = std::nullopt;
    f.test_mode = test_mode;
    f.steam = {false, false};
    SteamJobs jobs;
    EXPECT_EQ(download_wanted_mods(jobs, 0, mods({{7, 0}}), false, f.world()),
              std::unexpected(std::string(kDayzNotFound)));
    EXPECT_EQ(f.steam_asked, 0);
    EXPECT_TRUE(f.downloads.empty());
    EXPECT_TRUE(f.events.empty());
    EXPECT_TRUE(f.printed.empty());
    EXPECT_FALSE(jobs.busy());

    f.who = DownloadFor::kModsPage;
    f.retry = kRetryOnModsPage;
    f.steam = {true, true};
    ASSERT_TRUE(download_wanted_mods(jobs, 0, mods({{7, 0}}), false, f.world()));
    if (test_mode)
      EXPECT_FALSE(f.events.empty());
    else
      EXPECT_EQ(f.downloads.size(), 1u);
  }
  // DayZ running is the first word still.
  FakeWorld f;
  f.holder = std::nullopt;
  f.dayz = true;
  SteamJobs jobs;
  EXPECT_EQ(download_wanted_mods(jobs, 0, mods({{7, 0}}), false, f.world()),
            std::unexpected(std::string("DayZ is already running. Close it first, then press Play again.")));
}

// The machine's world says which page asks: the Mods page's refusals never
// send the player to a Play button it doesn't have.
TEST(SystemDownloadWorld, TheModsPagesRefusalsAskToTryAgain) {
  testing::TestApp t;
  const std::pair<DownloadFor, std::string> cases[] = {
      {DownloadFor::kJoin, "DayZ is already running. Close it first, then press Play again."},
      {DownloadFor::kModsPage, "DayZ is already running. Close it first, then try again."},
  };
  for (const auto& [who, want] : cases) {
    auto w = system_download_world(t.app, who);
    w.dayz_running = [] { return true; };
    SteamJobs jobs;
    EXPECT_EQ(download_wanted_mods(jobs, 0, mods({{7, 0}}), false, w), std::unexpected(want));
  }
}

// The page that asked is lost while the download still reads Steam's state:
// the job is never started, so the page loaded in its place never meets it.
TEST(DownloadWantedMods, APageLostBeforeTheJobBeginsNeverStartsIt) {
  FakeWorld f;
  f.test_mode = false;
  SteamJobs jobs;
  auto w = f.world();
  w.steam_state = [&](std::optional<SteamKind>) {
    EXPECT_FALSE(jobs.page_lost(4));  // nothing runs yet
    return SteamState{true, true};
  };
  EXPECT_EQ(download_wanted_mods(jobs, 4, mods({{7, 0}}), false, w), std::unexpected(std::string(kPageGone)));
  EXPECT_TRUE(f.downloads.empty());
  EXPECT_FALSE(jobs.busy());
  EXPECT_EQ(download_wanted_mods(jobs, 4, mods({{7, 0}}), false, f.world()), std::unexpected(std::string(kPageGone)));
  EXPECT_EQ(f.steam_asked, 0);  // once gone, the page's commands don't even ask
  ASSERT_TRUE(download_wanted_mods(jobs, 5, mods({{7, 0}}), false, f.world()));
  EXPECT_EQ(f.downloads, (std::vector<std::vector<std::uint64_t>>{{7}}));
}

TEST(DownloadWantedMods, TestModePrintsThePlanAndSimulatesInTwentyFourSteps) {
  FakeWorld f;
  f.steam = {false, false};  // never asked in test mode
  SteamJobs jobs;
  // step = (240 + 50,000,000) / 24 = 2,083,343: the first tick finishes the
  // first mod and puts 2,083,103 bytes into the second.
  auto r = download_wanted_mods(jobs, 0, mods({{11, 240}, {12, 0}}), false, f.world());
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->ok);
  EXPECT_FALSE(r->cancelled);
  EXPECT_EQ(f.printed,
            "[test mode] Steam operations that would run:\n"
            "  subscribe 11 (only if not subscribed yet)\n"
            "  download 11 with high priority (only if missing or out of date)\n"
            "  subscribe 12 (only if not subscribed yet)\n"
            "  download 12 with high priority (only if missing or out of date)\n"
            "  poll progress until all are ready\n");
  EXPECT_EQ(r->dry_run.size(), 5u);
  ASSERT_EQ(f.events.size(), 25u);
  EXPECT_EQ(f.sleeps, 25);
  EXPECT_EQ(f.events[0], Json({{"items", {item(11, 5, 240, 240), item(12, 17, 2083103, 50000000)}}}));
  EXPECT_EQ(f.events[23].at("items")[1].at("state"), 17);
  EXPECT_EQ(f.events[24], Json({{"items", {item(11, 5, 240, 240), item(12, 5, 50000000, 50000000)}}}));
  EXPECT_FALSE(jobs.busy());
}

TEST(DownloadWantedMods, WaitingModsShowThirtyThreeAndInstalledOnesFive) {
  FakeWorld f;
  f.installed[21] = mods::InstalledItem{"/lib/21", std::nullopt};  // up to date: not fetched
  mods::AcfItem old;
  old.manifest = "1";
  old.latest_manifest = "2";
  f.installed[22] = mods::InstalledItem{"/lib/22", old};  // outdated: fetched
  SteamJobs jobs;
  auto r = download_wanted_mods(jobs, 0, mods({{21, 100}, {22, 2400}, {23, 2400}}), false, f.world());
  ASSERT_TRUE(r);
  ASSERT_EQ(f.events.size(), 24u);  // step 200: 12 ticks per mod
  EXPECT_EQ(f.events[0], Json({{"items", {item(21, 5), item(22, 17, 200, 2400), item(23, 33, 0, 2400)}}}));
  EXPECT_EQ(f.events[12], Json({{"items", {item(21, 5), item(22, 5, 2400, 2400), item(23, 17, 200, 2400)}}}));
}

TEST(DownloadWantedMods, ForceFetchesEveryModAndNothingChosenMeansNoEvents) {
  FakeWorld f;
  f.installed[21] = mods::InstalledItem{"/lib/21", std::nullopt};
  SteamJobs jobs;
  auto quiet = download_wanted_mods(jobs, 0, mods({{21, 100}}), false, f.world());
  ASSERT_TRUE(quiet);
  EXPECT_TRUE(quiet->ok);
  EXPECT_EQ(quiet->dry_run.size(), 3u);
  EXPECT_TRUE(f.events.empty());
  EXPECT_EQ(f.sleeps, 0);
  auto forced = download_wanted_mods(jobs, 0, mods({{21, 100}}), true, f.world());
  ASSERT_TRUE(forced);
  EXPECT_EQ(f.events.size(), 25u);  // step 4 over 100 bytes
}

TEST(DownloadWantedMods, CancelStopsAtTheNextTickAndASecondJobIsRefusedMeanwhile) {
  FakeWorld f;
  SteamJobs jobs;
  std::expected<DownloadResult, std::string> second;
  f.on_sleep = [&](int tick) {
    if (tick == 3) {
      FakeWorld other;
      second = download_wanted_mods(jobs, 0, mods({{9, 0}}), false, other.world());
      jobs.cancel();
    }
  };
  auto r = download_wanted_mods(jobs, 0, mods({{8, 0}}), false, f.world());
  ASSERT_TRUE(r);
  EXPECT_EQ(second, std::unexpected(std::string(kAlreadyGettingMods)));
  EXPECT_EQ(f.events.size(), 3u);  // the tick after the cancel emits nothing
  EXPECT_FALSE(r->ok);
  EXPECT_TRUE(r->cancelled);
  EXPECT_TRUE(r->failed.empty());
  EXPECT_EQ(r->dry_run.size(), 3u);
  EXPECT_FALSE(jobs.busy());
}

TEST(DownloadWantedMods, TheRealDownloadGetsTheDistinctIdsAndItsTitlesAreRemembered) {
  FakeWorld f;
  f.test_mode = false;
  DownloadResult answer{.ok = true};
  answer.titles = {{5, "CF"}, {6, "  "}};
  f.download_answer = answer;
  SteamJobs jobs;
  auto r = download_wanted_mods(jobs, 0, mods({{5, 1}, {0, 0}, {6, 2}, {5, 3}}), false, f.world());
  ASSERT_TRUE(r);
  EXPECT_EQ(f.downloads, (std::vector<std::vector<std::uint64_t>>{{5, 6}}));
  EXPECT_EQ(jobs.title_of(5), "CF");
  EXPECT_EQ(jobs.title_of(6), std::nullopt);
  EXPECT_TRUE(f.printed.empty());

  const std::string stopped = "Tarnwick's connection to Steam stopped. Restart Steam, then try again.";
  f.download_answer = std::unexpected(stopped);
  EXPECT_EQ(download_wanted_mods(jobs, 0, mods({{5, 1}}), false, f.world()), std::unexpected(stopped));
  EXPECT_FALSE(jobs.busy());  // given back after a failure too
}

// With the Flatpak Steam holding DayZ the helper can't reach Steam, whatever
// else runs: a join whose mods are all installed and current in that Steam's
// libraries still goes on (the page asks even then), anything that would
// need Steam is refused at once, without a job. A copy in the other Steam's
// library counts for nothing.
TEST(DownloadWantedMods, ThroughAFlatpakSteamOnlyItsOwnReadyModsPass) {
  mods::AcfItem old;
  old.manifest = "1";
  old.latest_manifest = "2";
  const struct {
    const char* what;
    std::vector<WantedMod> wanted;
    bool force;
    bool test_mode;
    bool ok;
  } cases[] = {
      {"every mod installed and current", mods({{21, 0}, {21, 5}}), false, false, true},
      {"one missing", mods({{21, 0}, {23, 0}}), false, false, false},
      {"one outdated", mods({{21, 0}, {22, 0}}), false, false, false},
      {"all current, but forced", mods({{21, 0}}), true, false, false},
      {"current only in the other Steam's library", mods({{21, 0}, {24, 0}}), false, false, false},
      {"outdated in the other Steam's library, current here", mods({{25, 0}}), false, false, true},
      {"one installed and current, but its files damaged", mods({{21, 0}, {26, 0}}), false, false, false},
      {"test mode asks nothing of Steam", mods({{23, 0}}), false, true, true},
  };
  for (const auto& c : cases) {
    FakeWorld f;
    f.test_mode = c.test_mode;
    f.holder = SteamKind::kFlatpak;
    f.installed[21] = mods::InstalledItem{"/flatpak/21", std::nullopt};
    f.installed[22] = mods::InstalledItem{"/flatpak/22", old};
    f.installed[25] = mods::InstalledItem{"/flatpak/25", std::nullopt};
    f.installed[26] = mods::InstalledItem{"/flatpak/26", std::nullopt};
    f.damaged = {26};
    f.elsewhere = f.installed;
    f.elsewhere[24] = mods::InstalledItem{"/native/24", std::nullopt};
    f.elsewhere[25] = mods::InstalledItem{"/native/25", old};
    SteamJobs jobs;
    auto r = download_wanted_mods(jobs, 0, c.wanted, c.force, f.world());
    if (c.ok) {
      ASSERT_TRUE(r) << c.what << ": " << r.error();
      EXPECT_TRUE(r->ok) << c.what;
    } else {
      EXPECT_EQ(r, std::unexpected(std::string(kFlatpakNoDownload))) << c.what;
    }
    EXPECT_TRUE(f.downloads.empty()) << c.what;
    EXPECT_FALSE(jobs.busy()) << c.what;
    EXPECT_EQ(f.holder_asked, 1) << c.what;
  }
}

// Starting the Flatpak Steam can't make a download through it possible, so
// that refusal comes first, whether it runs or not; a list that needs no
// Steam job still waits for that Steam to be ready, as Play does.
TEST(DownloadWantedMods, ThroughAFlatpakSteamTheRefusalComesBeforeSteamsState) {
  const struct {
    const char* what;
    SteamState steam;
    std::vector<WantedMod> wanted;
    std::string want;  // empty: done
  } cases[] = {
      {"closed, a mod missing", {false, false}, mods({{23, 0}}), std::string(kFlatpakNoDownload)},
      {"signed out, a mod missing", {true, false}, mods({{23, 0}}), std::string(kFlatpakNoDownload)},
      {"closed, all ready", {false, false}, mods({{21, 0}}), "Steam isn't running. Start Steam, then press Play again."},
      {"signed out, all ready", {true, false}, mods({{21, 0}}),
       "Steam is open but not signed in (or is in offline mode). Sign in to Steam, then press Play again."},
      {"ready, all ready", {true, true}, mods({{21, 0}}), ""},
  };
  for (const auto& c : cases) {
    FakeWorld f;
    f.test_mode = false;
    f.holder = SteamKind::kFlatpak;
    f.installed_steams = {false, true};
    f.steam = c.steam;
    f.installed[21] = mods::InstalledItem{"/flatpak/21", std::nullopt};
    SteamJobs jobs;
    auto r = download_wanted_mods(jobs, 0, c.wanted, false, f.world());
    if (c.want.empty()) {
      EXPECT_TRUE(r && r->ok) << c.what;
    } else {
      EXPECT_EQ(r, std::unexpected(c.want)) << c.what;
    }
    EXPECT_EQ(f.steam_asked, c.want == kFlatpakNoDownload ? 0 : 1) << c.what;
    EXPECT_TRUE(f.downloads.empty()) << c.what;
  }
}

// DayZ in a library both Steams list, held by the Flatpak Steam (only that
// one runs, or neither does and only flatpak is at hand): the native Steam
// need only run, since its library already holds DayZ.
TEST(DownloadWantedMods, ThroughAFlatpakSteamSharingDayzsLibraryTheAdviceIsToStartTheNativeOne) {
  FakeWorld f;
  f.test_mode = false;
  f.holder = SteamKind::kFlatpak;
  f.shared_library = true;
  SteamJobs jobs;
  EXPECT_EQ(download_wanted_mods(jobs, 0, mods({{23, 0}}), false, f.world()),
            std::unexpected(std::string(
                "Tarnwick can't download mods through the Flatpak Steam. Subscribe to them on their Workshop pages in "
                "the Flatpak Steam, then try again, or start the Steam from your distribution's packages, "
                "whose library already holds DayZ.")));
}

// One Steam installed: the plain sentences. Both: the one asked is named,
// since the player may have the other one open; none asked in particular
// (DayZ in no library): the plain ones.
TEST(SteamNotReady, NamesTheSteamWhereBothAreInstalled) {
  const SteamPair one{true, false}, both{true, true};
  const struct {
    SteamState state;
    std::optional<SteamKind> steam;
    SteamPair installed;
    std::optional<std::string> want;
  } cases[] = {
      {{true, true}, SteamKind::kFlatpak, both, std::nullopt},
      {{false, false}, SteamKind::kNative, one, "Steam isn't running. Start Steam, then press Play again."},
      {{true, false}, SteamKind::kFlatpak, {false, true},
       "Steam is open but not signed in (or is in offline mode). Sign in to Steam, then press Play again."},
      {{false, false}, std::nullopt, both, "Steam isn't running. Start Steam, then press Play again."},
      {{false, false}, SteamKind::kFlatpak, both, "The Flatpak Steam isn't running. Start it, then press Play again."},
      {{false, false}, SteamKind::kNative, both,
       "The Steam from your distribution's packages isn't running. Start it, then press Play again."},
      {{true, false}, SteamKind::kFlatpak, both,
       "The Flatpak Steam is open but not signed in (or is in offline mode). Sign in to it, then press Play again."},
      {{true, false}, SteamKind::kNative, both,
       "The Steam from your distribution's packages is open but not signed in (or is in offline mode). Sign in to "
       "it, then press Play again."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(steam_not_ready(c.state, c.steam, c.installed, kRetryPlay), c.want)
        << c.state.running << c.state.signed_in << c.installed.native << c.installed.flatpak;
}

// Through the native Steam (or, for the Mods page, with DayZ in no library)
// every list goes to the helper, ready or not; the helper skips what is ready.
TEST(DownloadWantedMods, ThroughANativeSteamTheHelperGetsEveryList) {
  for (auto holder : {std::optional(SteamKind::kNative), std::optional<SteamKind>()}) {
    FakeWorld f;
    f.test_mode = false;
    f.holder = holder;
    if (!holder) f.who = DownloadFor::kModsPage;
    f.installed[21] = mods::InstalledItem{"/native/21", std::nullopt};
    SteamJobs jobs;
    ASSERT_TRUE(download_wanted_mods(jobs, 0, mods({{21, 0}}), false, f.world()));
    ASSERT_TRUE(download_wanted_mods(jobs, 0, mods({{23, 0}}), false, f.world()));
    EXPECT_EQ(f.downloads, (std::vector<std::vector<std::uint64_t>>{{21}, {23}}));
  }
}

// Steam checks nothing it has installed: a mod installed and current whose
// files are damaged is asked for again (refetch), and the files are looked
// at after the download, since Steam answers "ready" whatever it did. A join
// gives up on one still damaged; Repair (force) asks for every mod again and
// then has Steam install a still damaged one afresh: let go (unsubscribed),
// its folder deleted, downloaded again. Mod 21 is whole, 22 damaged, 23
// missing; `mends` is the download (from 1) after which 22's files are whole,
// `gone` the one after which it is not installed at all.
TEST(DownloadWantedMods, ADamagedModIsAskedForAgainAndLookedAtAfter) {
  using Ids = std::vector<std::uint64_t>;
  using Lists = std::vector<Ids>;
  const FailedItem not_fetched{22, std::string(kDamagedNotFetched)};
  const struct {
    const char* what;
    bool force;
    int mends;
    int gone;
    std::optional<std::expected<vestrel_steam::RemovalLists, std::string>> unsubscribe;
    Lists refetches;
    Lists unsubscribed;
    Ids discarded;
    std::vector<FailedItem> failed;
  } cases[] = {
      {"a join, Steam fetches it again", false, 1, 0, std::nullopt, {{22}}, {}, {}, {}},
      {"a join, Steam fetches nothing", false, 0, 0, std::nullopt, {{22}}, {}, {}, {not_fetched}},
      {"Repair, Steam fetches it when asked again", true, 1, 0, std::nullopt, {{21, 22, 23}}, {}, {}, {}},
      {"Repair, installed afresh", true, 2, 0, std::nullopt, {{21, 22, 23}, {22}}, {{22}}, {22}, {}},
      {"Repair, still damaged after", true, 0, 0, std::nullopt, {{21, 22, 23}, {22}}, {{22}}, {22},
       {{22, std::string(kStillDamaged)}}},
      {"Repair, Steam doesn't install it again", true, 0, 2, std::nullopt, {{21, 22, 23}, {22}}, {{22}}, {22},
       {{22, std::string(kNotReinstalled)}}},
      {"Repair, Steam won't let go of it", true, 0, 0, vestrel_steam::RemovalLists{{}, {22}, {}},
       {{21, 22, 23}}, {{22}}, {}, {{22, std::string(kNotLetGo)}}},
      {"Repair, the helper stops", true, 0, 0, std::unexpected(std::string("stopped")), {{21, 22, 23}}, {{22}}, {},
       {{22, std::string(kNotLetGo)}}},
  };
  for (const auto& c : cases) {
    FakeWorld f;
    f.test_mode = false;
    f.installed[21] = mods::InstalledItem{"/lib/21", std::nullopt};
    f.installed[22] = mods::InstalledItem{"/lib/22", std::nullopt};
    f.damaged = {22};
    f.unsubscribe_answer = c.unsubscribe;
    f.on_download = [&](int n) {
      f.installed[23] = mods::InstalledItem{"/lib/23", std::nullopt};
      if (n == c.mends) f.damaged.clear();
      if (n == c.gone) f.installed.erase(22);
    };
    SteamJobs jobs;
    auto r = download_wanted_mods(jobs, 0, mods({{21, 0}, {22, 0}, {23, 0}}), c.force, f.world());
    ASSERT_TRUE(r) << c.what << ": " << r.error();
    EXPECT_EQ(r->failed, c.failed) << c.what;
    EXPECT_EQ(r->ok, c.failed.empty()) << c.what;
    EXPECT_EQ(f.refetches, c.refetches) << c.what;
    EXPECT_EQ(f.downloads.front(), (Ids{21, 22, 23})) << c.what;
    if (f.downloads.size() > 1) {
      EXPECT_EQ(f.downloads[1], (Ids{22})) << c.what;
    }
    EXPECT_EQ(f.unsubscribed, c.unsubscribed) << c.what;
    EXPECT_EQ(f.discarded, c.discarded) << c.what;
    EXPECT_FALSE(jobs.busy()) << c.what;
  }
}

// A mod the helper already failed keeps its message; a stopped download is
// looked at no further.
TEST(DownloadWantedMods, TheHelpersFailureStandsAndAStopEndsIt) {
  FakeWorld f;
  f.test_mode = false;
  f.installed[22] = mods::InstalledItem{"/lib/22", std::nullopt};
  f.damaged = {22};
  DownloadResult failed;
  failed.failed = {{22, "Steam couldn't download it (timed out)."}};
  f.download_answer = failed;
  SteamJobs jobs;
  auto r = download_wanted_mods(jobs, 0, mods({{22, 0}}), true, f.world());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->failed, failed.failed);
  EXPECT_TRUE(f.unsubscribed.empty());

  f.download_answer = DownloadResult{.cancelled = true};
  r = download_wanted_mods(jobs, 0, mods({{22, 0}}), true, f.world());
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->cancelled);
  EXPECT_TRUE(r->failed.empty());
  EXPECT_TRUE(f.unsubscribed.empty());
}

// A damaged mod is fetched again, as Repair does: the simulation fetches it
// like a missing one, and only its folder is judged.
TEST(DownloadWantedMods, TestModeFetchesADamagedModAgain) {
  FakeWorld f;
  f.installed[21] = mods::InstalledItem{"/lib/21", std::nullopt};
  f.installed[22] = mods::InstalledItem{"/lib/22", std::nullopt};
  f.installed[23] = mods::InstalledItem{"/lib/23", std::nullopt};  // not wanted
  f.damaged = {22, 23};
  SteamJobs jobs;
  ASSERT_TRUE(download_wanted_mods(jobs, 0, mods({{21, 100}, {22, 2400}}), false, f.world()));
  ASSERT_FALSE(f.events.empty());
  EXPECT_EQ(f.events.front(), Json({{"items", {item(21, 5), item(22, 17, 100, 2400)}}}));
  EXPECT_EQ(f.events.back(), Json({{"items", {item(21, 5), item(22, 5, 2400, 2400)}}}));
  EXPECT_EQ(f.damage_asked, 1);
}

// The simulation fetches what the holder's libraries lack, whatever the
// other Steam's library has.
TEST(DownloadWantedMods, TestModeJudgesTheHoldersCopies) {
  FakeWorld f;
  f.holder = SteamKind::kFlatpak;
  f.installed[21] = mods::InstalledItem{"/flatpak/21", std::nullopt};
  f.elsewhere[22] = mods::InstalledItem{"/native/22", std::nullopt};
  SteamJobs jobs;
  ASSERT_TRUE(download_wanted_mods(jobs, 0, mods({{21, 100}, {22, 2400}}), false, f.world()));
  ASSERT_FALSE(f.events.empty());
  EXPECT_EQ(f.events.back(), Json({{"items", {item(21, 5), item(22, 5, 2400, 2400)}}}));
}

// The machine's own answers, on a home with both Steams running, DayZ in the
// Flatpak Steam's library (Community Framework current there, Code Lock
// outdated) and the native Steam's library holding both current and a mod of
// its own: the download refuses at once unless every mod is ready in the
// Flatpak library, and the simulation fetches what that library lacks. With
// only the native Steam running the refusal is the same; a list that needs no
// Steam job waits for the Flatpak Steam, named as such.
TEST(SystemDownloadWorld, WithBothSteamsTheFlatpakLibrariesDecide) {
  constexpr std::uint64_t kCf = 1559212036, kLock = 1564026768;
  fake::TempDir dir;
  fake::SceneOptions o;
  o.both = true;
  o.steam_pid = 2;
  o.native_steam_pid = 4242;
  o.active_user = 7;
  const std::uint64_t native_only = o.native_only.at(0).id;
  fake::build_standard_home(dir.path(), o);
  std::vector<platform::ProcessEntry> procs = {{4242, "steam", fake::kFakeUserId},
                                               {51234, "steam", fake::kFakeUserId}};
  testing::TestApp t;
  auto w = system_download_world(t.app, DownloadFor::kJoin, [&] { return fake::fake_system(dir.path(), procs); });
  bool test_mode = false;
  int downloads = 0;
  std::vector<Json> events;
  w.dayz_running = [] { return false; };
  w.test_mode = [&] { return test_mode; };
  w.print = [](std::string_view) {};
  w.sleep = [](std::chrono::milliseconds) {};
  w.emit = [&](const Json& j) { events.push_back(j); };
  w.download = [&](const std::vector<std::uint64_t>&, const std::vector<std::uint64_t>&, const std::atomic<bool>&) {
    ++downloads;
    return std::expected<DownloadResult, std::string>(DownloadResult{.ok = true});
  };
  SteamJobs jobs;
  auto ready = download_wanted_mods(jobs, 0, mods({{kCf, 0}}), false, w);
  ASSERT_TRUE(ready) << ready.error();
  EXPECT_TRUE(ready->ok);
  for (const auto& wanted : {mods({{kCf, 0}, {native_only, 0}}), mods({{kLock, 0}})})
    EXPECT_EQ(download_wanted_mods(jobs, 0, wanted, false, w), std::unexpected(std::string(kFlatpakNoDownload)));
  procs.pop_back();  // the Flatpak Steam closed, the native one still running
  EXPECT_EQ(download_wanted_mods(jobs, 0, mods({{native_only, 0}}), false, w),
            std::unexpected(std::string(kFlatpakNoDownload)));
  EXPECT_EQ(download_wanted_mods(jobs, 0, mods({{kCf, 0}}), false, w),
            std::unexpected(std::string("The Flatpak Steam isn't running. Start it, then press Play again.")));
  EXPECT_EQ(downloads, 0);

  test_mode = true;
  ASSERT_TRUE(download_wanted_mods(jobs, 0, mods({{kCf, 0}, {kLock, 200}, {native_only, 100}}), false, w));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(),
            Json({{"items", {item(kCf, 5), item(kLock, 5, 200, 200), item(native_only, 5, 100, 100)}}}));
}

// The machine's own answers on a home whose only Steam is the Flatpak one,
// running: a mod installed and current there whose files are damaged (the
// Mods page's scan shows it so) can't be fetched again through that Steam,
// and is refused as Repair's download is; a whole one still needs no job.
TEST(SystemDownloadWorld, ThroughTheFlatpakSteamADamagedModIsRefused) {
  constexpr std::uint64_t kCf = 1559212036, kWhole = 2000000200;
  fake::TempDir dir;
  fake::SceneOptions o;
  o.flatpak = true;
  o.steam_pid = 2;
  o.active_user = 7;
  o.workshop = {{.id = kCf, .title = "Community Framework", .damaged = true}, {.id = kWhole, .title = "Whole"}};
  fake::build_standard_home(dir.path(), o);
  const std::vector<platform::ProcessEntry> procs = {{51234, "steam", fake::kFakeUserId}};
  testing::TestApp t;
  for (const DownloadFor who : {DownloadFor::kJoin, DownloadFor::kModsPage}) {
    auto w = system_download_world(t.app, who, [&] { return fake::fake_system(dir.path(), procs); });
    w.dayz_running = [] { return false; };
    w.test_mode = [] { return false; };
    int downloads = 0;
    w.download = [&](const std::vector<std::uint64_t>&, const std::vector<std::uint64_t>&, const std::atomic<bool>&) {
      ++downloads;
      return std::expected<DownloadResult, std::string>(DownloadResult{.ok = true});
    };
    SteamJobs jobs;
    EXPECT_EQ(download_wanted_mods(jobs, 0, mods({{kWhole, 0}, {kCf, 0}}), false, w),
              std::unexpected(std::string(kFlatpakNoDownload)));
    auto whole = download_wanted_mods(jobs, 0, mods({{kWhole, 0}}), false, w);
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_TRUE(whole->ok);
    EXPECT_EQ(downloads, 0);
  }
}

TEST(JoinDownload, MoreThan512EntriesAreRefusedEvenWhenAllTheSame) {
  testing::TestApp t;
  std::string list = "[";
  for (int i = 0; i < 513; ++i) list += i ? ",[7]" : "[7]";
  list += "]";
  EXPECT_EQ(t.call("join_download", R"({"mods":)" + list + "}"),
            (std::pair<std::string, std::string>("error", "too many mods")));
}

TEST(JoinCancel, AnswersNullAndCancelsTheRunningJob) {
  testing::TestApp t;
  auto& jobs = t.app.state()->steam_jobs;
  EXPECT_EQ(t.call("join_cancel"), (std::pair<std::string, std::string>("value", "null")));
  auto job = jobs.begin(0);
  ASSERT_TRUE(job);
  EXPECT_EQ(t.call("join_cancel"), (std::pair<std::string, std::string>("value", "null")));
  EXPECT_TRUE((*job)->cancel.load());
  jobs.end();
}

}  // namespace
}  // namespace tarnwick::join
