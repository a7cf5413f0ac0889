#include "mod_removal/mod_removal.hpp"

#include <gtest/gtest.h>

#include "fake_home/fake_home.hpp"
#include "fake_home/fake_system.hpp"
#include "fake_home/mods_fixture.hpp"
#include "platform/file_tree.hpp"
#include "steam/helper_jobs.hpp"
#include "testing/test_app.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::mod_removal;
using namespace std::chrono_literals;
using tarnwick::events::RemoveProgress;
using tarnwick::fake::TempDir;
using tarnwick::fake::write_file;
using tarnwick::fake::write_sparse_file;
using tarnwick::join::SteamJobs;
using vestrel_steam::ItemInfo;
using Ids = std::vector<std::uint64_t>;

const std::atomic<bool> kNeverStopped{false};

// A library only the native Steam (the helper's) lists.
tarnwick::SteamLibrary native_library(fs::path library) { return {std::move(library), {tarnwick::SteamKind::kNative}}; }

// A world of fakes that records what the removal did.
struct Rig {
  bool dayz = false;
  bool test_mode = true;
  tarnwick::SteamState steam{true, true};
  int steam_asked = 0;
  std::optional<tarnwick::SteamKind> holder = tarnwick::SteamKind::kNative;
  tarnwick::SteamPair installed_steams{true, false};
  std::string printed;
  std::vector<std::string> diag;
  std::vector<std::tuple<std::uint64_t, bool, std::uint32_t, std::uint32_t>> events;
  std::vector<std::chrono::milliseconds> sleeps;
  std::function<void(int)> on_sleep = [](int) {};
  std::vector<Ids> status_asked;
  std::vector<ItemInfo> statuses;
  // The machine's libraries, by Steam; the removal and the freeing get every
  // one, as the commands do.
  std::vector<tarnwick::SteamLibrary> listed;
  std::vector<Ids> unsubscribe_asked;
  std::optional<RemovalLists> unsubscribed;
  std::vector<fs::path> removal_fails;
  std::function<void()> on_status = [] {};
  std::function<void()> on_delete = [] {};
  bool status_stopped = false;  // the flag the status query was handed, once asked
  std::string fail_setting;
  SteamJobs guard;
  RemovalWorld world;

  Rig() {
    world.dayz_running = [this] { return dayz; };
    world.test_mode = [this] { return test_mode; };
    world.dayz_steam = [this] {
      return holder ? std::optional(tarnwick::DayzSteam{*holder, false}) : std::nullopt;
    };
    world.steam_state = [this](std::optional<tarnwick::SteamKind> of) {
      EXPECT_EQ(of, holder);
      ++steam_asked;
      return steam;
    };
    world.installed_steams = [this] { return installed_steams; };
    world.libraries = [this] { return listed; };
    world.print = [this](std::string_view t) { printed += t; };
    world.fail_ids = [this] { return parse_test_remove_fail(fail_setting); };
    world.emit = [this](const RemoveProgress& p) { events.emplace_back(p.id, p.ok, p.done, p.total); };
    world.sleep = [this](std::chrono::milliseconds d) {
      sleeps.push_back(d);
      on_sleep(static_cast<int>(sleeps.size()));
    };
    world.unsubscribe = [this](const Ids& ids, const std::atomic<bool>&) -> std::expected<RemovalLists, std::string> {
      unsubscribe_asked.push_back(ids);
      if (!unsubscribed) return std::unexpected(std::string("Steam didn't answer. Restart Steam, then try again."));
      EXPECT_EQ(ids.size(), unsubscribed->ok_ids.size() + unsubscribed->failed_ids.size() + unsubscribed->skipped_ids.size());
      return *unsubscribed;
    };
    world.free.dayz_running = world.dayz_running;
    world.free.query_status = [this](const Ids& ids, const std::atomic<bool>& cancel)
        -> std::expected<std::vector<ItemInfo>, std::string> {
      status_asked.push_back(ids);
      on_status();
      status_stopped = cancel.load();
      return statuses;  // as a helper does that answered just before it was stopped
    };
    world.free.libraries = [this] { return listed; };
    world.free.diag = [this](std::string_view line) { diag.emplace_back(line); };
    world.free.remove_folder = [this](const fs::path& p) -> std::expected<void, std::string> {
      if (std::ranges::find(removal_fails, p) != removal_fails.end())
        return std::unexpected(std::string("Device or resource busy (os error 16)"));
      auto removed = platform::remove_tree(p);
      on_delete();
      return removed;
    };
  }
};

TEST(TestRemoveFail, CommaSeparatedIdsTrimmedAndTheRestSkipped) {
  EXPECT_EQ(parse_test_remove_fail(" 7, x ,9"), (Ids{7, 9}));
  EXPECT_EQ(parse_test_remove_fail("+5,,18446744073709551616,\u00a012\u00a0"), (Ids{5, 12}));
  EXPECT_EQ(parse_test_remove_fail(""), Ids{});
}

TEST(ModsRemove, TestModeSimulatesEachModWithThePlanAndTheFailList) {
  Rig r;
  r.fail_setting = " 7, x ,9";
  auto result = mods_remove(r.guard, 0, {5, 7, 9}, r.world);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(to_json(*result).dump(),
            R"({"removed":[5],"freed":0,"failed":[7,9],"skipped":[],"dryRun":["unsubscribe 5","unsubscribe 7","unsubscribe 9"]})");
  EXPECT_EQ(r.events, (decltype(r.events){{5, true, 1, 3}, {7, false, 2, 3}, {9, false, 3, 3}}));
  EXPECT_EQ(r.sleeps, (std::vector<std::chrono::milliseconds>(3, 250ms)));
  EXPECT_EQ(r.printed,
            "[test mode] Steam operations that would run:\n  unsubscribe 5\n  unsubscribe 7\n  unsubscribe 9\n");
  EXPECT_FALSE(r.guard.busy());
  EXPECT_TRUE(r.status_asked.empty());  // test mode frees nothing
}

TEST(ModsRemove, StoppingDuringTheSecondModSkipsTheRestWithoutEvents) {
  Rig r;
  r.on_sleep = [&](int n) {
    if (n == 2) r.guard.cancel();
  };
  auto result = mods_remove(r.guard, 0, {1, 2, 3, 4}, r.world);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->lists, (RemovalLists{{1, 2}, {}, {3, 4}}));
  EXPECT_EQ(r.events, (decltype(r.events){{1, true, 1, 4}, {2, true, 2, 4}}));
}

TEST(ModsRemove, RepeatedIdsAreHandledOnce) {
  Rig r;
  auto result = mods_remove(r.guard, 0, {5, 5, 7}, r.world);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->lists.ok_ids, (Ids{5, 7}));
  EXPECT_EQ(r.events, (decltype(r.events){{5, true, 1, 2}, {7, true, 2, 2}}));
}

TEST(ModsRemove, RefusalsComeBeforeAnythingRuns) {
  Ids too_many(513);
  for (std::size_t i = 0; i < too_many.size(); ++i) too_many[i] = i + 1;
  {
    Rig r;
    EXPECT_EQ(mods_remove(r.guard, 0, too_many, r.world).error(), "too many Workshop ids (513 > 512)");
    too_many.pop_back();
    r.sleeps.clear();
    r.world.sleep = [](std::chrono::milliseconds) {};
    EXPECT_TRUE(mods_remove(r.guard, 0, too_many, r.world));
  }
  Rig r;
  EXPECT_EQ(mods_remove(r.guard, 0, {}, r.world).error(), "no Workshop ids");
  EXPECT_EQ(mods_remove(r.guard, 0, {4, 0}, r.world).error(), "Workshop id 0 is a local mod, not a Workshop item");
  r.dayz = true;
  EXPECT_EQ(mods_remove(r.guard, 0, {4}, r.world).error(), "DayZ is already running. Close it first, then remove mods.");
  r.dayz = false;
  // The plan is printed before the guard refuses.
  ASSERT_TRUE(r.guard.begin(0));
  EXPECT_EQ(mods_remove(r.guard, 0, {4}, r.world).error(), "Tarnwick is already getting mods for another server.");
  EXPECT_NE(r.printed.find("unsubscribe 4"), std::string::npos);
  EXPECT_TRUE(r.events.empty());
  r.guard.end();

  r.test_mode = false;
  r.steam = {false, false};
  EXPECT_EQ(mods_remove(r.guard, 0, {4}, r.world).error(), "Steam isn't running. Start Steam, then remove mods.");
  r.steam = {true, false};
  EXPECT_EQ(mods_remove(r.guard, 0, {4}, r.world).error(),
            "Steam is open but not signed in (or is in offline mode). Sign in to Steam, then remove mods.");
  r.steam = {true, true};
  EXPECT_EQ(mods_remove(r.guard, 0, {4}, r.world).error(), "Steam didn't answer. Restart Steam, then try again.");
  EXPECT_FALSE(r.guard.busy());
}

// A library with mod folders for the freeing tests.
struct Library {
  TempDir dir;
  fs::path lib = dir.path() / "lib";
  fs::path content = lib / "steamapps/workshop/content/221100";
  fs::path outside = dir.path() / "outside";
  fs::path folder(std::uint64_t id) const { return content / std::to_string(id); }
  std::uint64_t add(std::uint64_t id, std::uint64_t bytes) const {
    write_sparse_file(folder(id) / "addons" / "a.pbo", bytes);
    return bytes;
  }
};

TEST(ModsRemove, ARealRemovalFreesTheFoldersOfTheRemovedMods) {
  Rig r;
  Library l;
  r.listed = {native_library(l.lib)};
  r.test_mode = false;
  l.add(5, 1000);
  l.add(7, 2000);
  r.unsubscribed = RemovalLists{{5}, {7}, {}};
  r.statuses = {ItemInfo{.id = 5, .state = 0}};
  auto result = mods_remove(r.guard, 0, {5, 7}, r.world);
  ASSERT_TRUE(result);
  EXPECT_EQ(to_json(*result).dump(), R"({"removed":[5],"freed":1000,"failed":[7],"skipped":[],"dryRun":[]})");
  EXPECT_EQ(r.status_asked, (std::vector<Ids>{{5}}));
  EXPECT_FALSE(fs::exists(l.folder(5)));
  EXPECT_TRUE(fs::exists(l.folder(7)));
  EXPECT_FALSE(r.guard.busy());
}

TEST(FreeRemoved, OnlyFoldersSteamNoLongerHasAreDeleted) {
  Rig r;
  Library l;
  r.listed = {native_library(l.dir.path() / "missing-library"), native_library(l.lib)};
  const std::uint64_t freed = l.add(1, 100) + l.add(2, 200);
  for (std::uint64_t id = 3; id <= 8; ++id) l.add(id, 10);
  r.statuses = {{.id = 1, .state = 0}, {.id = 2, .state = 2},  {.id = 3, .state = 1},  {.id = 4, .state = 4},
                {.id = 5, .state = 8}, {.id = 6, .state = 16}, {.id = 7, .state = 32}, {.id = 8, .state = 2 | 4},
                {.id = 99, .state = 0}};  // not asked: left alone
  l.add(99, 10);
  EXPECT_EQ(free_removed(Ids{1, 2, 3, 4, 5, 6, 7, 8}, kNeverStopped, r.world.free).bytes, freed);
  EXPECT_FALSE(fs::exists(l.folder(1)));
  EXPECT_FALSE(fs::exists(l.folder(2)));
  for (std::uint64_t id : {3, 4, 5, 6, 7, 8, 99}) EXPECT_TRUE(fs::exists(l.folder(id))) << id;
}

TEST(FreeRemoved, LinksAreNeverFollowedAndTheirTargetsSurvive) {
  Rig r;
  Library l;
  r.listed = {native_library(l.lib)};
  // 1 holds a link to a big folder elsewhere; 2 is itself a link to a folder
  // outside the content folder.
  l.add(1, 300);
  write_sparse_file(l.outside / "big" / "huge.bin", 5'000'000'000);
  fs::create_directory_symlink(l.outside / "big", l.folder(1) / "big");
  write_sparse_file(l.outside / "two" / "a.pbo", 400);
  fs::create_directory_symlink(l.outside / "two", l.folder(2));
  EXPECT_EQ(dir_size(l.folder(1)), 300u);
  r.statuses = {{.id = 1, .state = 0}, {.id = 2, .state = 0}};
  EXPECT_EQ(free_removed(Ids{1, 2}, kNeverStopped, r.world.free).bytes, 300u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(l.folder(1))));
  EXPECT_EQ(fs::file_size(l.outside / "big" / "huge.bin"), 5'000'000'000u);
  // The link itself was the item's folder: it goes, what it led to stays.
  EXPECT_FALSE(fs::exists(fs::symlink_status(l.folder(2))));
  EXPECT_TRUE(fs::exists(l.outside / "two" / "a.pbo"));
}

// An item whose folder is a link to another item's folder, inside the content
// folder or through a library reached by a link: only the link goes, and the
// other item (which Steam still has) keeps its files.
TEST(FreeRemoved, AFolderThatLinksToAnotherItemTakesOnlyTheLinkWithIt) {
  Rig r;
  Library l;
  fs::create_directory_symlink(l.lib, l.dir.path() / "lib-link");
  r.listed = {native_library(l.dir.path() / "lib-link")};
  l.add(2000000001, 700);
  fs::create_directory_symlink(l.folder(2000000001), l.folder(2000000002));
  fs::create_symlink("2000000001", l.folder(2000000003));  // a relative link
  fs::create_symlink(l.dir.path() / "nowhere", l.folder(2000000004));
  r.statuses = {{.id = 2000000002, .state = 0}, {.id = 2000000003, .state = 0}, {.id = 2000000004, .state = 0}};
  EXPECT_EQ(free_removed(Ids{2000000002, 2000000003, 2000000004}, kNeverStopped, r.world.free).bytes, 0u);
  for (std::uint64_t id : {2000000002, 2000000003, 2000000004})
    EXPECT_FALSE(fs::exists(fs::symlink_status(l.folder(id)))) << id;
  EXPECT_EQ(fs::file_size(l.folder(2000000001) / "addons" / "a.pbo"), 700u);
  EXPECT_TRUE(r.diag.empty());
}

TEST(ModsRemove, RemovingAModWhoseFolderLinksToAnotherKeepsTheOther) {
  Rig r;
  Library l;
  r.listed = {native_library(l.lib)};
  r.test_mode = false;
  l.add(2000000001, 700);
  fs::create_directory_symlink(l.folder(2000000001), l.folder(2000000002));
  r.unsubscribed = RemovalLists{{2000000002}, {}, {}};
  r.statuses = {ItemInfo{.id = 2000000002, .state = 0}};
  auto result = mods_remove(r.guard, 0, {2000000002}, r.world);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->freed, 0u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(l.folder(2000000002))));
  EXPECT_EQ(fs::file_size(l.folder(2000000001) / "addons" / "a.pbo"), 700u);
}

// Freeing is a Steam job like the others: stopped (a page's process was
// lost, or the player stopped a removal), its status query ends and nothing
// more is deleted; what was freed by then counts.
TEST(FreeRemoved, AStoppedJobStopsBetweenTwoFolders) {
  Rig r;
  Library l;
  r.listed = {native_library(l.lib)};
  const std::uint64_t first = l.add(1, 100);
  l.add(2, 200);
  r.statuses = {{.id = 1, .state = 0}, {.id = 2, .state = 0}};
  std::atomic<bool> cancel{false};
  r.on_delete = [&] { cancel.store(true); };
  EXPECT_EQ(free_removed(Ids{1, 2}, cancel, r.world.free).bytes, first);
  EXPECT_FALSE(fs::exists(l.folder(1)));
  EXPECT_TRUE(fs::exists(l.folder(2)));
}

TEST(ModsFreeRemoved, ThePageLostWhileSteamIsAskedStopsTheFreeing) {
  Rig r;
  Library l;
  r.test_mode = false;
  r.listed = {native_library(l.lib)};
  l.add(1, 100);
  r.statuses = {{.id = 1, .state = 0}};
  r.on_status = [&] { EXPECT_TRUE(r.guard.page_lost(3)); };
  EXPECT_EQ(mods_free_removed(r.guard, 3, Ids{1}, r.world), Freed{});
  EXPECT_TRUE(r.status_stopped);  // the status query was handed the job's flag
  EXPECT_TRUE(fs::exists(l.folder(1)));
  EXPECT_FALSE(r.guard.busy());
  // Asked again by the lost page, it never starts; the next page's does.
  r.on_status = [] {};
  r.status_asked.clear();
  EXPECT_EQ(mods_free_removed(r.guard, 3, Ids{1}, r.world), std::unexpected(std::string(tarnwick::join::kPageGone)));
  EXPECT_TRUE(r.status_asked.empty());
  EXPECT_EQ(mods_free_removed(r.guard, 4, Ids{1}, r.world), Freed{100});
}

// A removal the player stops keeps the mods it removed as removed, and leaves
// their folders to the freeing at the next start rather than go on past the stop.
TEST(ModsRemove, AStoppedRemovalFreesNothing) {
  Rig r;
  Library l;
  r.test_mode = false;
  r.listed = {native_library(l.lib)};
  l.add(5, 1000);
  r.statuses = {{.id = 5, .state = 0}};
  r.unsubscribed = RemovalLists{{5}, {}, {7}};
  r.world.unsubscribe = [&](const Ids&, const std::atomic<bool>&) -> std::expected<RemovalLists, std::string> {
    r.guard.cancel();
    return *r.unsubscribed;
  };
  auto result = mods_remove(r.guard, 0, {5, 7}, r.world);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(to_json(*result).dump(), R"({"removed":[5],"freed":0,"failed":[],"skipped":[7],"dryRun":[]})");
  EXPECT_TRUE(fs::exists(l.folder(5)));
  EXPECT_FALSE(r.guard.busy());
}

TEST(FreeRemoved, AFolderThatCanNotBeDeletedIsReportedAndTheOthersStillGo) {
  Rig r;
  Library l;
  r.listed = {native_library(l.lib)};
  l.add(1, 100);
  l.add(2, 200);
  r.removal_fails = {fs::canonical(l.folder(1))};
  r.statuses = {{.id = 1, .state = 0}, {.id = 2, .state = 0}};
  EXPECT_EQ(free_removed(Ids{1, 2}, kNeverStopped, r.world.free).bytes, 200u);
  EXPECT_EQ(r.diag, (std::vector<std::string>{"couldn't delete removed mod 1: Device or resource busy (os error 16)"}));
  EXPECT_TRUE(fs::exists(l.folder(1)));
  EXPECT_FALSE(fs::exists(l.folder(2)));
}

// With the Flatpak Steam holding DayZ the helper can't reach Steam: the
// removal is refused and freeing answers 0 at once, before Steam's state is
// asked (starting that Steam would not help), whether it runs or not, and
// nothing is unsubscribed, asked or deleted. Test mode simulates as ever.
TEST(ModsRemove, ThroughAFlatpakSteamRefusedBeforeSteamsState) {
  for (const tarnwick::SteamState steam : {tarnwick::SteamState{false, false}, tarnwick::SteamState{true, false},
                                           tarnwick::SteamState{true, true}}) {
    Rig r;
    Library l;
    l.add(5, 100);
    r.listed = {native_library(l.lib)};
    r.test_mode = false;
    r.holder = tarnwick::SteamKind::kFlatpak;
    r.installed_steams = {true, true};
    r.steam = steam;
    r.unsubscribed = RemovalLists{{5}, {}, {}};
    r.statuses = {{.id = 5, .state = 0}};
    EXPECT_EQ(mods_remove(r.guard, 0, {5}, r.world), std::unexpected(std::string(tarnwick::kFlatpakNoRemoval)));
    EXPECT_EQ(mods_free_removed(r.guard, 0, Ids{5}, r.world), Freed{});
    EXPECT_EQ(r.steam_asked, 0);
    EXPECT_TRUE(r.unsubscribe_asked.empty());
    EXPECT_TRUE(r.status_asked.empty());
    EXPECT_TRUE(fs::exists(l.folder(5)));
    EXPECT_FALSE(r.guard.busy());
    r.test_mode = true;
    r.world.sleep = [](std::chrono::milliseconds) {};
    EXPECT_TRUE(mods_remove(r.guard, 0, {5}, r.world));
  }
}

// The page that asked is lost while the removal still reads Steam's state:
// nothing is unsubscribed, so the page loaded in its place never meets the job.
TEST(ModsRemove, APageLostBeforeTheJobBeginsNeverStartsIt) {
  Rig r;
  r.test_mode = false;
  r.unsubscribed = RemovalLists{{4}, {}, {}};
  auto steam_state = r.world.steam_state;
  r.world.steam_state = [&](std::optional<tarnwick::SteamKind> of) {
    r.guard.page_lost(6);
    return steam_state(of);
  };
  EXPECT_EQ(mods_remove(r.guard, 6, {4}, r.world), std::unexpected(std::string(tarnwick::join::kPageGone)));
  EXPECT_TRUE(r.unsubscribe_asked.empty());
  EXPECT_FALSE(r.guard.busy());
  EXPECT_TRUE(mods_remove(r.guard, 7, {4}, r.world));
  EXPECT_EQ(r.unsubscribe_asked, std::vector<Ids>{{4}});
}

// Where both Steams are installed the removal's Steam sentences name the one
// asked.
TEST(ModsRemove, WithBothSteamsInstalledTheSteamIsNamed) {
  Rig r;
  r.test_mode = false;
  r.installed_steams = {true, true};
  r.steam = {false, false};
  EXPECT_EQ(mods_remove(r.guard, 0, {4}, r.world).error(),
            "The Steam from your distribution's packages isn't running. Start it, then remove mods.");
  r.steam = {true, false};
  EXPECT_EQ(mods_remove(r.guard, 0, {4}, r.world).error(),
            "The Steam from your distribution's packages is open but not signed in (or is in offline mode). Sign in "
            "to it, then remove mods.");
}

// Both Steams, each with a library of its own and one they share. The helper
// unsubscribes through the native Steam: a mod only the Flatpak Steam's own
// library holds is refused before anything runs (that Steam would keep it,
// and its files are that Steam's); a mod the native Steam's libraries hold
// too, or none at all, goes through the native Steam, and only the native
// copy is freed.
TEST(ModsRemove, AModOnlyTheFlatpakSteamHoldsIsRefusedAndNothingIsTouched) {
  using tarnwick::SteamKind;
  TempDir dir;
  const fs::path native = dir.path() / "native", flatpak = dir.path() / "flatpak", shared = dir.path() / "shared";
  const auto folder = [](const fs::path& lib, std::uint64_t id) {
    return lib / "steamapps/workshop/content/221100" / std::to_string(id);
  };
  const auto add = [&](const fs::path& lib, std::uint64_t id) { write_sparse_file(folder(lib, id) / "a.pbo", 100); };
  add(flatpak, 1);  // the Flatpak Steam's alone
  add(native, 2);   // both Steams' own libraries
  add(flatpak, 2);
  add(shared, 4);   // the library both list
  add(flatpak, 6);  // the Flatpak Steam's alone
  add(native, 7);   // both Steams' own libraries
  add(flatpak, 7);
  fs::create_directories(folder(flatpak, 5));  // an empty folder: not installed
  const struct {
    const char* what;
    Ids ids;
    std::optional<std::string> refused;
  } cases[] = {
      {"in both Steams' libraries", {2}, std::nullopt},
      {"in no library", {3}, std::nullopt},
      {"in the library both list", {4}, std::nullopt},
      {"an empty folder in the Flatpak library", {5}, std::nullopt},
      {"only the Flatpak library's", {1}, std::string(kOnlyFlatpakHasOne)},
      {"two of three only the Flatpak library's", {7, 1, 6},
       "2 of these mods are only in the Flatpak Steam's library, and Tarnwick can't remove mods through that Steam: "
       "unsubscribe from them on their Workshop pages in the Flatpak Steam, or leave them out of the selection."},
  };
  for (const auto& c : cases) {
    Rig r;
    r.test_mode = false;
    r.listed = {{native, {SteamKind::kNative}}, {shared, {SteamKind::kNative, SteamKind::kFlatpak}},
                {flatpak, {SteamKind::kFlatpak}}};
    r.unsubscribed = RemovalLists{c.ids, {}, {}};
    for (auto id : c.ids) r.statuses.push_back({.id = id, .state = 0});
    auto result = mods_remove(r.guard, 0, c.ids, r.world);
    if (c.refused) {
      EXPECT_EQ(result, std::unexpected(*c.refused)) << c.what << ": " << (result ? "" : result.error());
      EXPECT_TRUE(r.unsubscribe_asked.empty()) << c.what;
      // Before Steam's state, which starting Steam would not mend.
      r.steam = {false, false};
      EXPECT_EQ(mods_remove(r.guard, 0, c.ids, r.world), std::unexpected(*c.refused)) << c.what;
    } else {
      ASSERT_TRUE(result) << c.what << ": " << result.error();
      EXPECT_EQ(r.unsubscribe_asked, std::vector<Ids>{c.ids}) << c.what;
    }
  }
  EXPECT_FALSE(fs::exists(folder(native, 2)));  // freed after its removal
  EXPECT_FALSE(fs::exists(folder(shared, 4)));
  // The freeing after a removal is handed every library, as the command's is:
  // the Flatpak Steam's own copies stay, 5's (removed through the native
  // Steam, which has no copy of it) as much as those refused.
  for (auto id : {1, 2, 5, 6, 7}) EXPECT_TRUE(fs::exists(folder(flatpak, id))) << id;
  EXPECT_TRUE(fs::exists(folder(native, 7)));
}

// Both Steams, DayZ in the native one's library: a mod removed earlier that
// the native Steam no longer has, installed in the Flatpak Steam's library
// (which still holds its subscription), keeps its files there. The copy in
// the native library goes.
TEST(FreeRemoved, TheOtherSteamsCopyIsNeverDeleted) {
  TempDir dir;
  tarnwick::fake::SceneOptions o;
  o.both = true;
  o.dayz_in_native = true;
  const auto scene = tarnwick::fake::build_standard_home(dir.path(), o);
  const std::uint64_t flatpak_only = o.flatpak_only.at(0).id, cf = o.workshop.at(0).id;
  const auto content = [](const fs::path& library, std::uint64_t id) {
    return library / "steamapps/workshop/content/221100" / std::to_string(id);
  };
  tarnwick::testing::TestApp t;
  auto world = system_removal_world(t.app, [&] { return tarnwick::fake::fake_system(dir.path()); }).free;
  world.dayz_running = [] { return false; };
  world.query_status = [](const Ids& ids, const std::atomic<bool>&) {
    std::vector<ItemInfo> items;
    for (auto id : ids) items.push_back({.id = id, .state = 0});
    return std::expected<std::vector<ItemInfo>, std::string>(items);
  };
  EXPECT_EQ(free_removed(Ids{flatpak_only}, kNeverStopped, world).bytes, 0u);
  EXPECT_TRUE(fs::is_directory(content(scene.other_library, flatpak_only)));
  // The Flatpak library lists CF too; only the native copy is the helper's Steam's.
  EXPECT_GT(free_removed(Ids{cf}, kNeverStopped, world).bytes, 0u);
  EXPECT_FALSE(fs::exists(content(scene.library, cf)));
  EXPECT_TRUE(fs::is_directory(content(scene.other_library, cf)));
}

// Steam's status, asked to free the removed mods' folders, also tells which of
// them the player has subscribed to again since (in the Steam client, say):
// those stay, and the answer names them. One that is installed but no longer
// subscribed is still being deleted by Steam; one not asked for is no answer.
TEST(ModsFreeRemoved, AnswersTheModsSteamHasSubscribedAgainBesideTheBytesFreed) {
  Rig r;
  Library l;
  r.test_mode = false;
  r.listed = {native_library(l.lib)};
  for (std::uint64_t id : {1, 2, 3, 4}) l.add(id, id * 100);
  r.statuses = {{.id = 1, .state = 0},
                {.id = 2, .state = vestrel_steam::kStateSubscribed | vestrel_steam::kStateInstalled},
                {.id = 3, .state = vestrel_steam::kStateInstalled},
                {.id = 4, .state = vestrel_steam::kStateSubscribed | vestrel_steam::kStateDownloading},
                {.id = 9, .state = vestrel_steam::kStateSubscribed}};
  auto freed = mods_free_removed(r.guard, 0, Ids{1, 2, 3, 4}, r.world);
  ASSERT_TRUE(freed) << freed.error();
  EXPECT_EQ(to_json(*freed).dump(), R"({"freed":100,"subscribed":[2,4]})");
  EXPECT_FALSE(fs::exists(l.folder(1)));
  for (std::uint64_t id : {2, 3, 4}) EXPECT_TRUE(fs::exists(l.folder(id))) << id;
}

TEST(ModsFreeRemoved, AtMost500NonZeroIdsAndNothingWhenSteamOrDayZSayNo) {
  Rig r;
  r.test_mode = false;
  Ids six_hundred(600);
  for (std::size_t i = 0; i < six_hundred.size(); ++i) six_hundred[i] = i + 1;
  EXPECT_EQ(mods_free_removed(r.guard, 0, six_hundred, r.world), Freed{});
  ASSERT_EQ(r.status_asked.size(), 1u);
  EXPECT_EQ(r.status_asked[0].size(), 500u);
  EXPECT_EQ(r.status_asked[0].back(), 500u);

  r.status_asked.clear();
  EXPECT_EQ(mods_free_removed(r.guard, 0, Ids{0, 0}, r.world), Freed{});
  r.steam = {true, false};
  EXPECT_EQ(mods_free_removed(r.guard, 0, Ids{1}, r.world), Freed{});
  r.steam = {true, true};
  r.test_mode = true;
  EXPECT_EQ(mods_free_removed(r.guard, 0, Ids{1}, r.world), Freed{});
  r.test_mode = false;
  r.dayz = true;
  EXPECT_EQ(mods_free_removed(r.guard, 0, Ids{1}, r.world), Freed{});
  EXPECT_TRUE(r.status_asked.empty());
  ASSERT_TRUE(r.guard.begin(0));
  EXPECT_EQ(mods_free_removed(r.guard, 0, Ids{1}, r.world).error(), "Tarnwick is already getting mods for another server.");
}

}  // namespace
