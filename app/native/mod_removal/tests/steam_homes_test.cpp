// Which libraries each Steam job reads, and which job is refused at once, on
// homes with one Steam, both, and a library both list: the machine's own
// worlds, only the helper and the deletion's Steam answers faked.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "fake_home/fake_home.hpp"
#include "fake_home/fake_system.hpp"
#include "join/mod_download.hpp"
#include "mod_removal/mod_removal.hpp"
#include "steam/helper_jobs.hpp"
#include "testing/test_app.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
namespace vs = vestrel_steam;
using Ids = std::vector<std::uint64_t>;
using fake::FakeHome;

// One mod in each Steam's own library and one in the library both list.
constexpr std::uint64_t kInNative = 11, kInFlatpak = 12, kInShared = 13, kNowhere = 99;
constexpr std::uint32_t kNativePid = 4242, kFlatpakProcess = 51234;

enum class DayzIn { kNative, kFlatpak, kShared };

struct HomeSpec {
  const char* what;
  bool native, flatpak;
  DayzIn dayz;
  SteamPair running;
};

fs::path content(const fs::path& library, std::uint64_t id) {
  return library / "steamapps/workshop/content/221100" / std::to_string(id);
}

struct Home {
  explicit Home(const HomeSpec& spec) : spec(spec) {
    const fs::path home = dir.path();
    const bool shared = spec.dayz == DayzIn::kShared;
    const fs::path shared_lib = home / "Shared";
    const auto lay = [&](FakeHome h, std::uint32_t pid, const fs::path& own, std::uint64_t id) {
      h.install_steam();
      h.write_registry(pid, 7);
      std::vector<fs::path> listed = {own};
      if (shared) listed.push_back(shared_lib);
      h.write_library_folders(listed);
      const fake::WorkshopItem items[] = {{.id = id}};
      h.add_workshop_items(own, items);
      return h;
    };
    if (spec.native) {
      auto h = lay(FakeHome(home), kNativePid, home / "NativeLib", kInNative);
      if (spec.dayz == DayzIn::kNative) h.install_dayz(home / "NativeLib");
    }
    if (spec.flatpak) {
      const fs::path data = home / ".var/app/com.valvesoftware.Steam";
      auto h = lay(FakeHome(data, home), 2, data / "FlatpakLib", kInFlatpak);
      if (spec.dayz == DayzIn::kFlatpak) h.install_dayz(data / "FlatpakLib");
    }
    if (shared) {
      FakeHome h(home);
      const fake::WorkshopItem items[] = {{.id = kInShared}};
      h.add_workshop_items(shared_lib, items);
      h.install_dayz(shared_lib);
    }
  }

  LocalSystem machine() const {
    std::vector<platform::ProcessEntry> procs;
    if (spec.running.native) procs.push_back({kNativePid, "steam", fake::kFakeUserId});
    if (spec.running.flatpak) procs.push_back({kFlatpakProcess, "steam", fake::kFakeUserId});
    return fake::fake_system(dir.path(), procs);
  }

  // The mods of the three whose folder is gone.
  std::set<std::uint64_t> deleted() const {
    std::set<std::uint64_t> out;
    const fs::path data = dir.path() / ".var/app/com.valvesoftware.Steam";
    const std::pair<std::uint64_t, fs::path> copies[] = {{kInNative, dir.path() / "NativeLib"},
                                                         {kInFlatpak, data / "FlatpakLib"},
                                                         {kInShared, dir.path() / "Shared"}};
    for (const auto& [id, lib] : copies)
      if (fs::exists(lib) && !fs::exists(content(lib, id))) out.insert(id);
    return out;
  }

  HomeSpec spec;
  fake::TempDir dir;
};

// The removal world of the machine, with a helper that unsubscribes
// whatever it is asked and a Steam that no longer has any of them.
mod_removal::RemovalWorld removal_world(App& app, const Home& home, std::vector<Ids>& asked) {
  auto w = mod_removal::system_removal_world(app, [&home] { return home.machine(); });
  w.dayz_running = [] { return false; };
  w.test_mode = [] { return false; };
  w.unsubscribe = [&asked](const Ids& ids, const std::atomic<bool>&) {
    asked.push_back(ids);
    return std::expected<mod_removal::RemovalLists, std::string>(mod_removal::RemovalLists{ids, {}, {}});
  };
  w.free.dayz_running = w.dayz_running;
  w.free.query_status = [&asked](const Ids& ids, const std::atomic<bool>&) {
    asked.push_back(ids);
    std::vector<vs::ItemInfo> items;
    for (auto id : ids) items.push_back({.id = id, .state = 0});
    return std::expected<std::vector<vs::ItemInfo>, std::string>(items);
  };
  return w;
}

const std::string kOnlyFlatpakHas(mod_removal::kOnlyFlatpakHasOne);
const DayzSteam kFlatpakOwn{SteamKind::kFlatpak, false}, kFlatpakShared{SteamKind::kFlatpak, true};

TEST(SteamJobsOnEachHome, EachJobReadsTheLibrariesOfTheSteamItAsksAndRefusesAtOnceWhereItCant) {
  const struct {
    HomeSpec home;
    std::set<std::uint64_t> freed;                  // free: which copies go (Steam has none of them)
    std::vector<std::pair<std::uint64_t, std::string>> removals;  // remove one mod: "" removed, else the refusal
    std::set<std::uint64_t> ready;                  // download: what counts as installed
    std::string refused;                            // download, removal, status of a missing mod: "" asked
  } cases[] = {
      {{"native only", true, false, DayzIn::kNative, {true, false}},
       {kInNative}, {{kInNative, ""}, {kNowhere, ""}}, {kInNative}, ""},
      {{"Flatpak only", false, true, DayzIn::kFlatpak, {false, true}},
       {}, {{kInFlatpak, helper_refusal(vs::Op::Unsubscribe, kFlatpakOwn)}}, {kInFlatpak},
       helper_refusal(vs::Op::Download, kFlatpakOwn)},
      {{"both, DayZ in the Flatpak one's library", true, true, DayzIn::kFlatpak, {true, true}},
       {}, {{kInNative, helper_refusal(vs::Op::Unsubscribe, kFlatpakOwn)},
            {kInFlatpak, helper_refusal(vs::Op::Unsubscribe, kFlatpakOwn)}},
       {kInFlatpak}, helper_refusal(vs::Op::Download, kFlatpakOwn)},
      {{"both, DayZ in the native one's library", true, true, DayzIn::kNative, {true, true}},
       {kInNative}, {{kInNative, ""}, {kInFlatpak, kOnlyFlatpakHas}, {kNowhere, ""}}, {kInNative}, ""},
      {{"a library both list, the native one runs", true, true, DayzIn::kShared, {true, false}},
       {kInNative, kInShared}, {{kInNative, ""}, {kInShared, ""}, {kInFlatpak, kOnlyFlatpakHas}},
       {kInNative, kInShared}, ""},
      {{"a library both list, only the Flatpak one runs", true, true, DayzIn::kShared, {false, true}},
       {}, {{kInShared, helper_refusal(vs::Op::Unsubscribe, kFlatpakShared)}}, {kInShared, kInFlatpak},
       helper_refusal(vs::Op::Download, kFlatpakShared)},
  };
  for (const auto& c : cases) {
    const char* what = c.home.what;
    testing::TestApp t;
    {  // Freeing every mod Steam no longer has.
      Home home(c.home);
      std::vector<Ids> asked;
      join::SteamJobs jobs;
      auto freed = mod_removal::mods_free_removed(jobs, 0, Ids{kInNative, kInFlatpak, kInShared},
                                                  removal_world(t.app, home, asked));
      ASSERT_TRUE(freed) << what;
      EXPECT_EQ(home.deleted(), c.freed) << what;
      EXPECT_EQ(freed->bytes > 0, !c.freed.empty()) << what;
      EXPECT_EQ(asked.size(), c.refused.empty() ? 1u : 0u) << what;  // the status job
    }
    for (const auto& [id, refusal] : c.removals) {  // Removing one mod.
      Home home(c.home);
      std::vector<Ids> asked;
      join::SteamJobs jobs;
      auto removed = mod_removal::mods_remove(jobs, 0, {id}, removal_world(t.app, home, asked));
      if (refusal.empty()) {
        ASSERT_TRUE(removed) << what << " " << id << ": " << removed.error();
        EXPECT_EQ(removed->lists.ok_ids, Ids{id}) << what << " " << id;
      } else {
        EXPECT_EQ(removed, std::unexpected(refusal)) << what << " " << id;
        EXPECT_TRUE(asked.empty()) << what << " " << id;
        EXPECT_TRUE(home.deleted().empty()) << what << " " << id;
      }
    }
    {  // Downloading.
      Home home(c.home);
      auto w = join::system_download_world(t.app, join::DownloadFor::kJoin, [&home] { return home.machine(); });
      w.dayz_running = [] { return false; };
      w.test_mode = [] { return false; };
      int downloads = 0;
      w.download = [&downloads](const Ids&, const Ids&, const std::atomic<bool>&) {
        ++downloads;
        return std::expected<DownloadResult, std::string>(DownloadResult{.ok = true});
      };
      std::set<std::uint64_t> ready;
      for (const auto& [id, item] : w.installed_items(steam_of(w.dayz_steam()))) ready.insert(id);
      EXPECT_EQ(ready, c.ready) << what;
      join::SteamJobs jobs;
      const join::WantedMod missing[] = {{kNowhere, 0}};
      auto r = join::download_wanted_mods(jobs, 0, missing, false, w);
      if (c.refused.empty()) {
        EXPECT_TRUE(r) << what;
        EXPECT_EQ(downloads, 1) << what;
      } else {
        EXPECT_EQ(r, std::unexpected(c.refused)) << what;
        EXPECT_EQ(downloads, 0) << what;
      }
    }
    {  // The status job itself: refused without looking for the helper.
      Home home(c.home);
      HelperSetup setup;
      setup.dayz_steam = [&home] { return dayz_steam(home.machine()); };
      int located = 0;
      setup.locate = [&located] {
        ++located;
        return std::optional<fs::path>();
      };
      const std::atomic<bool> never{false};
      auto status = query_item_status({kNowhere}, never, setup);
      ASSERT_FALSE(status) << what;
      if (c.refused.empty()) {
        EXPECT_EQ(located, 1) << what;
      } else {
        const DayzSteam dayz{SteamKind::kFlatpak, c.home.dayz == DayzIn::kShared};
        EXPECT_EQ(status.error(), helper_refusal(vs::Op::Status, dayz)) << what;
        EXPECT_EQ(located, 0) << what;
      }
    }
  }
}

}  // namespace
}  // namespace tarnwick
