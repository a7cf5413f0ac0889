// Where a mod folder's walk comes from: kept per folder, shared by two looks
// at once, and never holding up the looks at other folders.
#include "mods/folder_walks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "fake_home/fake_home.hpp"
#include "fake_home/mods_fixture.hpp"
#include "mods/mods_scan.hpp"

namespace {

namespace fs = std::filesystem;
namespace fx = tarnwick::fake::mods_fixture;
using namespace tarnwick::mods;
using tarnwick::fake::TempDir;

// Beyond any wait these tests mean: a look that is still held up then is
// held up for good, and the test says so instead of hanging.
constexpr auto kHeldUpForGood = std::chrono::seconds(60);

fs::path content_folder(const fs::path& library, std::uint64_t id) {
  return library / "steamapps/workshop/content/221100" / std::to_string(id);
}

// A library holding one whole mod under its record.
fs::path library_with_mod(const fs::path& library, std::uint64_t id) {
  tarnwick::fake::write_sparse_file(content_folder(library, id) / "addons/a.pbo", 4000);
  const tarnwick::fake::ManifestEntry entries[] = {{.id = id, .size = 4000}};
  tarnwick::fake::write_workshop_manifest(library, entries);
  return library;
}

// What the walks and the waits did, in order, for the test to wait on.
class Journal {
 public:
  void note(std::string line) {
    {
      std::lock_guard lock(mutex_);
      lines_.push_back(std::move(line));
    }
    changed_.notify_all();
  }
  // Waits for `done` to hold of the lines so far; false if it never does.
  bool wait_until(const std::function<bool(const std::vector<std::string>&)>& done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kHeldUpForGood, [&] { return done(lines_); });
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

bool has(const std::vector<std::string>& lines, const std::string& line, std::size_t times = 1) {
  return static_cast<std::size_t>(std::ranges::count(lines, line)) >= times;
}

// A walk of `slow` that holds on, once it has read the folder, until let
// go (the first one only), or fails there; every walk and wait noted.
struct SlowWalks {
  Journal journal;
  fs::path slow;
  bool fail = false;
  std::promise<void> go;
  std::shared_future<void> gone = go.get_future().share();
  bool let_go = false;
  std::map<fs::path, int> walks;

  void install(ModsState& state) {
    state.walk_folder = [this](const fs::path& folder) {
      int nth = 0;
      {
        std::lock_guard lock(mutex);
        nth = ++walks[folder];
      }
      const FolderWalk walk = walk_mod_folder(folder);
      journal.note("walk " + folder.filename().string());
      if (folder == slow && nth == 1) {
        gone.wait();
        if (fail) throw std::runtime_error("the disk went away");
      }
      return walk;
    };
    state.walk_wait_begins = [this](const fs::path& folder) { journal.note("wait " + folder.filename().string()); };
  }
  void release() {
    if (!let_go) go.set_value();
    let_go = true;
  }
  int walks_of(const fs::path& folder) {
    std::lock_guard lock(mutex);
    return walks[folder];
  }
  std::mutex mutex;
};

enum class Asker { kScan, kDamageCheck };

struct SharedWalkCase {
  const char* name;
  Asker first;
  Asker second;
};

void PrintTo(const SharedWalkCase& c, std::ostream* out) { *out << c.name; }

class TwoLooksAtOnce : public ::testing::TestWithParam<SharedWalkCase> {};

// At start the page asks for the local game again when the first answer is
// slow, and the Mods page scans beside it: the folder is walked once, the
// second look waiting for the first's walk.
TEST_P(TwoLooksAtOnce, ShareOneWalkOfAFolderNotYetWalked) {
  TempDir dir;
  constexpr std::uint64_t kId = 4100000001;
  const fs::path libs[] = {library_with_mod(dir.path() / "lib", kId)};
  const auto items = installed_workshop_items(libs);
  ModsState state{nullptr};
  SlowWalks slow;
  slow.slow = content_folder(libs[0], kId);
  slow.install(state);

  // What each look answered: the walks a scan made and the mod's state, or the damaged mods.
  auto look = [&](Asker who) {
    if (who == Asker::kDamageCheck) return ::testing::PrintToString(find_damaged_mods(state, libs, items));
    const auto scan = scan_mods(state, libs, false, nullptr);
    return fmt::format("walked {} {}", scan->walked, to_json(scan->mods.at(0).state).dump());
  };
  std::future<std::string> first = std::async(std::launch::async, look, GetParam().first);
  ASSERT_TRUE(slow.journal.wait_until([&](const auto& l) { return has(l, "walk 4100000001"); }));
  std::future<std::string> second = std::async(std::launch::async, look, GetParam().second);
  // The second look either waits for the walk under way or (wrongly) walks the folder too.
  const bool came = slow.journal.wait_until(
      [&](const auto& l) { return has(l, "wait 4100000001") || has(l, "walk 4100000001", 2); });
  slow.release();
  ASSERT_TRUE(came);
  const std::string answers[] = {first.get(), second.get()};
  EXPECT_EQ(slow.walks_of(slow.slow), 1);
  EXPECT_EQ(slow.journal.lines(), (std::vector<std::string>{"walk 4100000001", "wait 4100000001"}));
  const std::string want_first = GetParam().first == Asker::kScan ? R"(walked 1 {"kind":"ready"})" : "{}";
  const std::string want_second = GetParam().second == Asker::kScan ? R"(walked 0 {"kind":"ready"})" : "{}";
  EXPECT_EQ(answers[0], want_first);
  EXPECT_EQ(answers[1], want_second);
}

INSTANTIATE_TEST_SUITE_P(
    FolderWalks, TwoLooksAtOnce,
    ::testing::Values(SharedWalkCase{"TwoScans", Asker::kScan, Asker::kScan},
                      SharedWalkCase{"AScanThenTheLocalGame", Asker::kScan, Asker::kDamageCheck},
                      SharedWalkCase{"TheLocalGameThenAScan", Asker::kDamageCheck, Asker::kScan},
                      SharedWalkCase{"TheLocalGameTwice", Asker::kDamageCheck, Asker::kDamageCheck}),
    [](const auto& info) { return std::string(info.param.name); });

// A walk that fails leaves no one waiting for it: the waiting look walks
// the folder itself.
TEST(FolderWalks, AWalkThatFailsLeavesItsWaiterToWalkTheFolderItself) {
  TempDir dir;
  constexpr std::uint64_t kId = 4100000002;
  const fs::path libs[] = {library_with_mod(dir.path() / "lib", kId)};
  ModsState state{nullptr};
  SlowWalks slow;
  slow.slow = content_folder(libs[0], kId);
  slow.fail = true;
  slow.install(state);

  std::future<std::optional<ModScan>> first =
      std::async(std::launch::async, [&] { return scan_mods(state, libs, false, nullptr); });
  ASSERT_TRUE(slow.journal.wait_until([&](const auto& l) { return has(l, "walk 4100000002"); }));
  std::future<std::optional<ModScan>> second =
      std::async(std::launch::async, [&] { return scan_mods(state, libs, false, nullptr); });
  const bool came = slow.journal.wait_until(
      [&](const auto& l) { return has(l, "wait 4100000002") || has(l, "walk 4100000002", 2); });
  slow.release();
  ASSERT_TRUE(came);
  EXPECT_THROW(first.get(), std::runtime_error);
  const auto scan = second.get();
  EXPECT_EQ(scan->walked, 1u);
  EXPECT_EQ(scan->mods.at(0).state, ModState{});
  EXPECT_EQ(slow.journal.lines(), (std::vector<std::string>{"walk 4100000002", "wait 4100000002", "walk 4100000002"}));
}

// A download that ends while a walk of its mod is under way may have
// rewritten what that walk read: the walk is kept for no one, and a look
// after the download walks the folder afresh rather than wait for it.
TEST(FolderWalks, AWalkUnderWayAsADownloadEndsIsKeptForNoOne) {
  TempDir dir;
  constexpr std::uint64_t kId = 4100000005;
  const fs::path libs[] = {library_with_mod(dir.path() / "lib", kId)};
  ModsState state{nullptr};
  SlowWalks slow;
  slow.slow = content_folder(libs[0], kId);
  slow.install(state);
  auto scan = [&] { return scan_mods(state, libs, false, nullptr); };

  std::future<std::optional<ModScan>> before = std::async(std::launch::async, scan);
  ASSERT_TRUE(slow.journal.wait_until([&](const auto& l) { return has(l, "walk 4100000005"); }));
  // Steam rewrites the mod under the same record, and the download ends.
  tarnwick::fake::write_sparse_file(slow.slow / "addons/b.pbo", 500);
  const std::uint64_t fetched[] = {kId};
  forget_walks(state, fetched);
  std::future<std::optional<ModScan>> after = std::async(std::launch::async, scan);
  const bool came = slow.journal.wait_until(
      [&](const auto& l) { return has(l, "wait 4100000005") || has(l, "walk 4100000005", 2); });
  const std::vector<std::string> seen = slow.journal.lines();
  slow.release();
  ASSERT_TRUE(came);
  EXPECT_EQ(seen, (std::vector<std::string>{"walk 4100000005", "walk 4100000005"}));
  EXPECT_EQ(before.get()->mods.at(0).size, 4000u);
  EXPECT_EQ(after.get()->mods.at(0).size, 4500u);
  const auto next = scan();
  EXPECT_EQ(next->walked, 0u);
  EXPECT_EQ(next->mods.at(0).size, 4500u);
}

// A walk under way holds up no look at another folder.
TEST(FolderWalks, AWalkUnderWayHoldsUpNoLookAtAnotherFolder) {
  TempDir dir;
  const fs::path slow_libs[] = {library_with_mod(dir.path() / "slow", 4100000003)};
  const fs::path other_libs[] = {library_with_mod(dir.path() / "other", 4100000004)};
  ModsState state{nullptr};
  SlowWalks slow;
  slow.slow = content_folder(slow_libs[0], 4100000003);
  slow.install(state);

  std::future<std::optional<ModScan>> held =
      std::async(std::launch::async, [&] { return scan_mods(state, slow_libs, false, nullptr); });
  ASSERT_TRUE(slow.journal.wait_until([&](const auto& l) { return has(l, "walk 4100000003"); }));
  std::future<std::optional<ModScan>> other =
      std::async(std::launch::async, [&] { return scan_mods(state, other_libs, false, nullptr); });
  const bool answered = other.wait_for(kHeldUpForGood) == std::future_status::ready;
  slow.release();
  ASSERT_TRUE(answered) << "the scan of another library waited for the slow walk";
  EXPECT_EQ(other.get()->walked, 1u);
  EXPECT_EQ(held.get()->walked, 1u);
}

// With the same mod in both Steams' libraries, the scans walk the first
// library's copy and the local game the copy of the Steam holding DayZ:
// each keeps its walk, so neither is walked again.
TEST(FolderWalks, AModInTwoLibrariesKeepsAWalkOfEachCopy) {
  TempDir dir;
  auto scene = tarnwick::fake::build_standard_home(dir.path() / "home");
  tarnwick::fake::add_mods_fixture(scene, tarnwick::fake::SceneOptions{}.workshop, 1'800'000'000);
  const fs::path libraries[] = {scene.steam_root, scene.library};
  const fs::path holder[] = {scene.library};
  const auto holder_items = installed_workshop_items(holder);
  ModsState state{nullptr};
  SlowWalks count;  // nothing slow: only the count of walks per folder
  count.release();
  count.install(state);

  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(scan_mods(state, libraries, false, nullptr));
    find_damaged_mods(state, holder, holder_items);
  }
  EXPECT_EQ(count.walks_of(content_folder(scene.steam_root, fx::kBothLibraries)), 1);
  EXPECT_EQ(count.walks_of(content_folder(scene.library, fx::kBothLibraries)), 1);
  EXPECT_EQ(count.walks_of(content_folder(scene.library, fx::kReady)), 1);
}

}  // namespace
