#include "mods/mods_scan.hpp"

#include <gtest/gtest.h>

#include <map>

#include <fmt/format.h>

#include "fake_home/fake_home.hpp"
#include "fake_home/mods_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace fx = tarnwick::fake::mods_fixture;
using namespace tarnwick::mods;
using namespace std::chrono_literals;
using tarnwick::fake::TempDir;
using tarnwick::workshop::PublishedVersion;
using tarnwick::workshop::PublishedVersions;
using Kind = ModState::Kind;

constexpr std::int64_t kNow = 1'800'000'000;

// A fake clock for the scan, the details cache and the history.
struct Clock {
  std::shared_ptr<MonoClock::time_point> mono = std::make_shared<MonoClock::time_point>(MonoClock::time_point{} + 1000h);
  void advance(std::chrono::seconds s) { *mono += s; }
  void install(ModsState& state) const {
    state.set_clocks([m = mono] { return *m; }, [] { return std::uint64_t{kNow}; });
  }
};

struct Scene {
  TempDir dir;
  std::vector<tarnwick::fake::WorkshopItem> standard = tarnwick::fake::SceneOptions{}.workshop;
  tarnwick::fake::Scene scene = tarnwick::fake::build_standard_home(dir.path() / "home");
  tarnwick::fake::ModsFixture fixture = tarnwick::fake::add_mods_fixture(scene, standard, kNow);
  std::vector<fs::path> libraries{scene.steam_root, scene.library};
};

struct Fetcher {
  std::shared_ptr<int> calls = std::make_shared<int>(0);
  std::shared_ptr<PublishedVersions> answer = std::make_shared<PublishedVersions>();
  DetailsFetcher fn() const {
    return [calls = calls, answer = answer](std::span<const std::uint64_t>) -> std::expected<PublishedVersions, std::string> {
      ++*calls;
      return *answer;
    };
  }
};

struct State {
  Clock clock;
  Fetcher fetcher;
  ModsState state{fetcher.fn()};
  State() {
    clock.install(state);
    state.details.start = [](std::function<void()> work) {  // the background fetch, at once
      work();
      return true;
    };
  }
};

std::map<std::uint64_t, ScannedMod> by_id(const ModScan& scan) {
  std::map<std::uint64_t, ScannedMod> out;
  for (const auto& m : scan.mods) out.emplace(m.id, m);
  return out;
}

ModState problem(std::string text) { return ModState{.kind = Kind::kProblem, .message = std::move(text)}; }
ModState waiting(WaitReason r) { return ModState{.kind = Kind::kWaiting, .reason = r}; }
ModState downloading(std::uint64_t done, std::optional<std::uint64_t> total) {
  return ModState{.kind = Kind::kDownloading, .done = done, .total = total};
}

fs::path content_folder(const fs::path& library, std::uint64_t id) {
  return library / "steamapps/workshop/content/221100" / std::to_string(id);
}

// The fixture's folders that a scan judges damaged and that Steam isn't
// writing: the empty game file, no game files, the incomplete mod and the
// one the manifest lists without a folder. Every scan walks them again.
constexpr std::uint32_t kDamagedFolders = 4;
// The two staging mods and the pending one: Steam is writing them.
constexpr std::uint32_t kBusyFolders = 3;

// Steam's repair of a mod: the version already installed fetched again, so
// the manifest record stays as it was, and only the repaired files show it
// (they are written anew). The folders keep the times they had, as Steam
// has been seen to leave a mod folder's time alone on a download.
void repair_as_steam_does(const fs::path& folder, const fs::path& file, std::uint64_t size) {
  const auto folder_time = fs::last_write_time(folder);
  const auto parent_time = fs::last_write_time(file.parent_path());
  tarnwick::fake::write_sparse_file(file, size);
  fs::last_write_time(file.parent_path(), parent_time);
  fs::last_write_time(folder, folder_time);
}

TEST(ScanMods, EveryFixtureModGetsItsStateSizeAndName) {
  Scene s;
  State st;
  auto scan = scan_mods(st.state, s.libraries, false, nullptr);
  ASSERT_TRUE(scan);
  const auto mods = by_id(*scan);
  ASSERT_EQ(mods.size(), 15u);
  const ModState ready{};
  EXPECT_EQ(mods.at(1559212036).state, ready);
  EXPECT_EQ(mods.at(1564026768).state.kind, Kind::kUpdate);  // the manifest knows a newer version
  EXPECT_EQ(mods.at(fx::kReady).state, ready);
  EXPECT_EQ(mods.at(fx::kReady).size, s.fixture.ready_bytes);
  EXPECT_EQ(mods.at(fx::kReady).expected, s.fixture.ready_bytes);
  EXPECT_EQ(mods.at(fx::kReady).name, "Ready Mod");
  EXPECT_EQ(mods.at(fx::kReady).updated, 1700000000u);
  EXPECT_EQ(mods.at(fx::kReady).folder,
            (s.scene.library / "steamapps/workshop/content/221100" / std::to_string(fx::kReady)).string());
  EXPECT_EQ(mods.at(fx::kEmptyPbo).state, problem("1 game file is empty."));
  EXPECT_EQ(mods.at(fx::kNoPbos).state, problem("No game files (PBOs) in its folder."));
  // The link to a 5 GB folder elsewhere is not counted.
  EXPECT_EQ(mods.at(fx::kLinked).size, s.fixture.linked_bytes);
  EXPECT_EQ(mods.at(fx::kLinked).state, ready);
  EXPECT_EQ(mods.at(fx::kIncomplete).state, problem("Files missing or incomplete: 3.2 GB of 4.8 GB on disk."));
  EXPECT_EQ(mods.at(fx::kIncomplete).name, std::nullopt);
  EXPECT_EQ(mods.at(fx::kStagingActive).state, downloading(fx::kStagedActiveBytes, std::nullopt));
  EXPECT_EQ(mods.at(fx::kStagingQuiet).state, downloading(fx::kStagedQuietBytes, std::nullopt));
  EXPECT_EQ(mods.at(fx::kManifestOnly).state, problem("Steam lists this mod, but its folder is empty."));
  EXPECT_EQ(mods.at(fx::kManifestOnly).size, 0u);
  EXPECT_EQ(mods.at(fx::kManifestOnly).folder, std::nullopt);
  EXPECT_EQ(mods.at(fx::kDetailsOnly).state, waiting(WaitReason::kNotStarted));
  EXPECT_EQ(mods.at(fx::kBothLibraries).name, "Root Copy");  // the first library wins
  EXPECT_EQ(mods.at(fx::kBothLibraries).size, s.fixture.root_copy_bytes);
  EXPECT_EQ(mods.at(fx::kPending).state, downloading(10, 100));
  EXPECT_EQ(mods.at(fx::kNoRecord).state, ready);
  EXPECT_EQ(mods.at(fx::kNoRecord).expected, 0u);
  EXPECT_EQ(mods.at(fx::kNoRecord).updated, 0u);
  EXPECT_EQ(mods.at(fx::kNamedByModCpp).name, "From Mod Cpp");
  EXPECT_TRUE(scan->in_flight);
  EXPECT_EQ(scan->walked, 15u);
  EXPECT_TRUE(scan->workshop_folder);
  // The second library holds nearly all the bytes: its drive.
  ASSERT_TRUE(scan->drive);
  EXPECT_TRUE(scan->drive->name.starts_with('/'));
}

TEST(ScanMods, NoLibrariesGiveAnEmptyList) {
  State st;
  auto scan = scan_mods(st.state, {}, false, nullptr);
  ASSERT_TRUE(scan);
  EXPECT_EQ(to_json(*scan).dump(), R"({"mods":[],"drive":null,"inFlight":false,"walked":0,"workshopFolder":false})");
}

TEST(ScanMods, ALaterScanWalksOnlyBusyAndDamagedModsAndModsWhoseRecordChanged) {
  Scene s;
  State st;
  ASSERT_EQ(scan_mods(st.state, s.libraries, false, nullptr)->walked, 15u);
  // The rest come from the walks kept.
  EXPECT_EQ(scan_mods(st.state, s.libraries, false, nullptr)->walked, kBusyFolders + kDamagedFolders);

  // Steam installs a new version of the ready mod: a new manifest record.
  const tarnwick::fake::ManifestEntry root[] = {{.id = fx::kBothLibraries, .size = s.fixture.root_copy_bytes,
                                                  .manifest = "5000000000000000009"}};
  tarnwick::fake::write_workshop_manifest(s.scene.steam_root, root);
  EXPECT_EQ(scan_mods(st.state, s.libraries, false, nullptr)->walked, kBusyFolders + kDamagedFolders + 1);
  EXPECT_EQ(scan_mods(st.state, s.libraries, false, nullptr)->walked, kBusyFolders + kDamagedFolders);
}

// Steam rewrites a damaged mod's files under the same manifest record; the
// next scan shows it whole, and the local game no longer counts it damaged.
TEST(ScanMods, ARepairUnderTheSameManifestRecordIsSeenByTheNextScan) {
  Scene s;
  State st;
  const auto items = installed_workshop_items(s.libraries);
  const fs::path folder = content_folder(s.scene.library, fx::kIncomplete);
  EXPECT_EQ(by_id(*scan_mods(st.state, s.libraries, false, nullptr)).at(fx::kIncomplete).state.kind, Kind::kProblem);
  EXPECT_EQ(find_damaged_mods(st.state, s.libraries, items),
            (std::vector<std::uint64_t>{fx::kEmptyPbo, fx::kNoPbos, fx::kIncomplete}));

  repair_as_steam_does(folder, folder / "addons/huge.pbo", fx::kIncompleteExpected);
  const auto scan = scan_mods(st.state, s.libraries, false, nullptr);
  EXPECT_EQ(by_id(*scan).at(fx::kIncomplete).state, ModState{});
  EXPECT_EQ(by_id(*scan).at(fx::kIncomplete).size, fx::kIncompleteExpected);
  EXPECT_EQ(find_damaged_mods(st.state, s.libraries, items), (std::vector<std::uint64_t>{fx::kEmptyPbo, fx::kNoPbos}));
  // Whole now, its walk is kept like the others'.
  EXPECT_EQ(scan_mods(st.state, s.libraries, false, nullptr)->walked, kBusyFolders + kDamagedFolders - 1);
}

// What a scan saw of a folder Steam was writing is no account of it once
// Steam is done: the next scan walks it again.
TEST(ScanMods, AFolderWalkedWhileSteamWroteItIsWalkedAgainOnceSteamIsDone) {
  Scene s;
  State st;
  ASSERT_EQ(scan_mods(st.state, s.libraries, false, nullptr)->walked, 15u);
  const fs::path workshop = s.scene.library / "steamapps/workshop";
  fs::remove_all(workshop / "temp/221100" / std::to_string(fx::kStagingQuiet));
  fs::remove(workshop / "downloads" / fmt::format("state_221100_221100_{}.patch", fx::kStagingQuiet));
  const auto scan = scan_mods(st.state, s.libraries, false, nullptr);
  // The mod Steam is done with, the staging one and the pending one.
  EXPECT_EQ(scan->walked, kBusyFolders + kDamagedFolders);
  EXPECT_EQ(by_id(*scan).at(fx::kStagingQuiet).state, ModState{});
  EXPECT_EQ(scan_mods(st.state, s.libraries, false, nullptr)->walked, kBusyFolders - 1 + kDamagedFolders);
}

// A download forgets its mods' walks when it ends; a check under way then
// keeps no walk of them either, so the next scan sees what Steam wrote, even
// of a folder that was whole before and is under the same record.
TEST(ScanMods, ADownloadThatEndsWhileACheckRunsIsSeenByTheNextScan) {
  Scene s;
  State st;
  ASSERT_TRUE(scan_mods(st.state, s.libraries, false, nullptr));
  const fs::path folder = content_folder(s.scene.library, fx::kReady);
  const std::uint64_t fetched[] = {fx::kReady};
  ASSERT_TRUE(scan_mods(st.state, s.libraries, true, nullptr, [&](std::uint32_t done, std::uint32_t total) {
    if (done != total) return;  // every folder walked, the ready one among them
    tarnwick::fake::write_sparse_file(folder / "addons/ready_c.pbo", 500);
    forget_walks(st.state, fetched);
  }));
  EXPECT_EQ(by_id(*scan_mods(st.state, s.libraries, false, nullptr)).at(fx::kReady).size, s.fixture.ready_bytes + 500);
}

// The local game's damaged mods: the scan's rule on the installed mods'
// folders, whose walks the scans share.
TEST(FindDamagedMods, AreTheInstalledModsWhoseFoldersTheScanWouldFindDamaged) {
  Scene s;
  State st;
  const auto items = installed_workshop_items(s.libraries);
  // Not the mods Steam is writing, nor the one with no folder.
  EXPECT_EQ(find_damaged_mods(st.state, s.libraries, items),
            (std::vector<std::uint64_t>{fx::kEmptyPbo, fx::kNoPbos, fx::kIncomplete}));
  // The whole folders' walks serve the scan: it walks the busy mods, the
  // damaged ones and those only the manifest names.
  const auto scan = scan_mods(st.state, s.libraries, false, nullptr);
  EXPECT_EQ(scan->walked, kBusyFolders + kDamagedFolders + 1);
  EXPECT_EQ(by_id(*scan).at(fx::kIncomplete).state.kind, Kind::kProblem);
}

TEST(ScanMods, AnEmptyFolderWithoutARecordIsWalkedButNotListed) {
  TempDir dir;
  const fs::path lib = dir.path() / "lib";
  fs::create_directories(lib / "steamapps/workshop/content/221100/77");
  State st;
  const fs::path libs[] = {lib};
  auto scan = scan_mods(st.state, libs, false, nullptr);
  EXPECT_TRUE(scan->mods.empty());
  EXPECT_EQ(scan->walked, 1u);
  EXPECT_FALSE(scan->in_flight);
  EXPECT_EQ(scan_mods(st.state, libs, false, nullptr)->walked, 0u);
}

// Steam makes DayZ's Workshop folder with the first mod it fetches: a library
// without it (DayZ never given a mod, or not installed) has no folder to open,
// and one whose mods are all gone still has it.
TEST(ScanMods, SaysWhetherALibraryHoldsTheWorkshopFolder) {
  TempDir dir;
  const fs::path lib = dir.path() / "lib";
  const fs::path content = lib / "steamapps/workshop/content/221100";
  fs::create_directories(lib / "steamapps/common");
  State st;
  const fs::path libs[] = {lib};
  EXPECT_FALSE(scan_mods(st.state, libs, false, nullptr)->workshop_folder);
  fs::create_directories(content.parent_path());
  tarnwick::fake::write_sparse_file(content, 1);  // a file in its place is no folder
  EXPECT_FALSE(scan_mods(st.state, libs, false, nullptr)->workshop_folder);
  fs::remove(content);
  fs::create_directories(content);
  EXPECT_TRUE(scan_mods(st.state, libs, false, nullptr)->workshop_folder);
}

TEST(ScanMods, ABusyModWhoseFigureStaysStillFor15SecondsIsStalled) {
  Scene s;
  State st;
  auto state_of = [&](std::uint64_t id) { return by_id(*scan_mods(st.state, s.libraries, false, nullptr)).at(id).state; };
  EXPECT_EQ(state_of(fx::kPending), downloading(10, 100));
  st.clock.advance(14s);
  EXPECT_EQ(state_of(fx::kPending), downloading(10, 100));
  st.clock.advance(1s);
  auto scan = scan_mods(st.state, s.libraries, false, nullptr);
  const auto mods = by_id(*scan);
  EXPECT_EQ(mods.at(fx::kPending).state, waiting(WaitReason::kStalled));
  EXPECT_EQ(mods.at(fx::kStagingQuiet).state, waiting(WaitReason::kStalled));
  // Written 14 s before the scan's time: active, so it keeps downloading.
  EXPECT_EQ(mods.at(fx::kStagingActive).state, downloading(fx::kStagedActiveBytes, std::nullopt));
  EXPECT_TRUE(scan->in_flight);
}

TEST(ScanMods, StagedBytesBeyondThePendingTotalAreCapped) {
  TempDir dir;
  const fs::path lib = dir.path() / "lib";
  const tarnwick::fake::ManifestEntry entries[] = {{.id = 5, .size = 0, .bytesdownloaded = 10, .bytestodownload = 100}};
  tarnwick::fake::write_workshop_manifest(lib, entries);
  tarnwick::fake::write_sparse_file(lib / "steamapps/workshop/downloads/221100/5/a.pbo", 400);
  State st;
  const fs::path libs[] = {lib};
  EXPECT_EQ(scan_mods(st.state, libs, false, nullptr)->mods.at(0).state, downloading(100, 100));
}

TEST(ScanMods, TheWebApiShowsAnUpdateTheManifestDoesntKnow) {
  Scene s;
  State st;
  (*st.fetcher.answer)[fx::kReady] = PublishedVersion{.content_manifest = 5000000000000000002, .time_updated = 1};
  (*st.fetcher.answer)[fx::kLinked] = PublishedVersion{.content_manifest = 5000000000000000001, .time_updated = 2000000000};
  const auto mods = by_id(*scan_mods(st.state, s.libraries, false, nullptr));
  EXPECT_EQ(mods.at(fx::kReady).state.kind, Kind::kUpdate);
  EXPECT_EQ(mods.at(fx::kLinked).state.kind, Kind::kReady);  // same manifest: the times don't matter
  EXPECT_EQ(*st.fetcher.calls, 1);
}

TEST(CheckMods, WalksEveryFolderWithProgressOneToN) {
  Scene s;
  State st;
  ASSERT_TRUE(scan_mods(st.state, s.libraries, false, nullptr));
  std::vector<std::pair<std::uint32_t, std::uint32_t>> events;
  auto check = scan_mods(st.state, s.libraries, true, nullptr,
                         [&](std::uint32_t done, std::uint32_t total) { events.emplace_back(done, total); });
  ASSERT_TRUE(check);
  EXPECT_EQ(check->walked, 15u);
  ASSERT_EQ(events.size(), 15u);
  for (std::uint32_t i = 0; i < 15; ++i) EXPECT_EQ(events[i], std::make_pair(i + 1, 15u));
}

TEST(CheckMods, ACancelledCheckAnswersNothingAndLeavesTheCache) {
  Scene s;
  State st;
  ASSERT_TRUE(scan_mods(st.state, s.libraries, false, nullptr));
  const auto before = st.state.scan_cache.size();
  // Steam moves one mod to a new version; a cancelled check forgets its walk.
  const tarnwick::fake::ManifestEntry root[] = {{.id = fx::kBothLibraries, .size = 1, .manifest = "9"}};
  tarnwick::fake::write_workshop_manifest(s.scene.steam_root, root);

  auto token = begin_check(st.state);
  ASSERT_TRUE(token);
  EXPECT_EQ(begin_check(st.state).error(), "Tarnwick is already checking your mods.");
  int walked = 0;
  auto check = scan_mods(st.state, s.libraries, true, &(*token)->cancel, [&](std::uint32_t, std::uint32_t) {
    if (++walked == 2) cancel_check(st.state);
  });
  EXPECT_FALSE(check);
  EXPECT_EQ(walked, 2);
  end_check(st.state);
  EXPECT_EQ(st.state.scan_cache.size(), before);
  EXPECT_EQ(st.state.scan_cache.at(content_folder(s.scene.steam_root, fx::kBothLibraries).native()).manifest,
            "5000000000000000001");
  EXPECT_TRUE(begin_check(st.state));  // free again
}

TEST(ModScanJson, KeysInOrderWithTaggedStates) {
  ModScan scan;
  scan.mods.push_back({.id = 7, .name = "A", .size = 3, .expected = 4, .updated = 5,
                       .state = downloading(1, std::nullopt), .folder = "/x/7"});
  scan.mods.push_back({.id = 8, .state = waiting(WaitReason::kStalled)});
  scan.mods.push_back({.id = 9, .state = ModState{.kind = Kind::kUpdate}});
  scan.drive = DriveSpace{"/", 10, 2};
  scan.in_flight = true;
  scan.walked = 1;
  scan.workshop_folder = true;
  EXPECT_EQ(to_json(scan).dump(),
            R"({"mods":[{"id":7,"name":"A","size":3,"expected":4,"updated":5,"state":{"kind":"downloading","done":1,"total":null},"folder":"/x/7"},)"
            R"({"id":8,"name":null,"size":0,"expected":0,"updated":0,"state":{"kind":"waiting","reason":"stalled"},"folder":null},)"
            R"({"id":9,"name":null,"size":0,"expected":0,"updated":0,"state":{"kind":"update","size":null},"folder":null}],)"
            R"("drive":{"name":"/","total":10,"free":2},"inFlight":true,"walked":1,"workshopFolder":true})");
  EXPECT_EQ(to_json(problem("x")).dump(), R"({"kind":"problem","message":"x"})");
  EXPECT_EQ(to_json(ModState{}).dump(), R"({"kind":"ready"})");
}

}  // namespace
