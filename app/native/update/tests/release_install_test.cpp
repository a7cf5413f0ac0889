// Installing a release: what the unpacking accepts, the files that replace
// the program's, and the hand-over to the new program.
#include "update/release_install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/folder_lock.hpp"
#include "platform/tests/eventually.hpp"
#include "platform/tests/scratch_dir.hpp"
#include "update/tests/release_fixture.hpp"
#include "update/update_task.hpp"
#include "update/updater.hpp"

namespace tarnwick::update {
namespace {

namespace fs = std::filesystem;
using testing::program_release;
using testing::tar_archive;
using testing::TarEntry;

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

const TarEntry kMain{.name = "tarnwick", .content = "new main"};
const TarEntry kHelper{.name = "tarnwick-steam", .content = "new helper"};
const TarEntry kLibrary{.name = "libsteam_api.so", .content = "new library", .mode = 0644};

TEST(UnpackRelease, TakesTopLevelFilesOnly) {
  struct Case {
    std::string what;
    std::vector<TarEntry> entries;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"the two programs and the library", {kMain, kHelper, kLibrary}, ""},
      {"with ./ and a folder entry",
       {{.name = "./", .type = AE_IFDIR},
        {.name = "./tarnwick", .content = "m"},
        {.name = "./tarnwick-steam"},
        {.name = "./libsteam_api.so"}},
       ""},
      {"with another file", {kMain, kHelper, kLibrary, {.name = "README", .content = "r"}}, ""},
      {"no helper", {kMain, kLibrary}, "the update lacks the program file tarnwick-steam"},
      {"no Steamworks library", {kMain, kHelper}, "the update lacks the program file libsteam_api.so"},
      {"no main program", {kHelper}, "the update lacks the program file tarnwick"},
      {"empty archive", {}, "the update lacks the program file tarnwick"},
      {"a parent path", {kMain, kHelper, {.name = "../evil", .content = "x"}},
       "the update holds more than program files: ../evil"},
      {"an absolute path", {kMain, kHelper, {.name = "/tmp/evil", .content = "x"}},
       "the update holds more than program files: /tmp/evil"},
      {"a sub-folder file", {kMain, kHelper, {.name = "lib/x.so", .content = "x"}},
       "the update holds more than program files: lib/x.so"},
      {"a symbolic link", {kMain, {.name = "tarnwick-steam", .type = AE_IFLNK, .link = "/bin/sh"}},
       "the update holds something other than a file: tarnwick-steam"},
      {"a hard link", {kMain, {.name = "tarnwick-steam", .link = "tarnwick", .hard = true}},
       "the update holds something other than a file: tarnwick-steam"},
      {"a folder named like a program", {kHelper, {.name = "tarnwick", .type = AE_IFDIR}},
       "the update holds something other than a file: tarnwick/"},
      {"twice the same", {kMain, kHelper, {.name = "./tarnwick", .content = "again"}}, "the update holds tarnwick twice"},
      // Names the program folder's layout uses at its top.
      {"a file named like the link to the release in use", {kMain, kHelper, kLibrary, {.name = "current"}},
       "the update holds a name the program folder uses itself: current"},
      {"the same with ./", {kMain, kHelper, kLibrary, {.name = "./current"}},
       "the update holds a name the program folder uses itself: ./current"},
      {"a file named like the releases folder", {kMain, kHelper, kLibrary, {.name = ".tarnwick-releases"}},
       "the update holds a name the program folder uses itself: .tarnwick-releases"},
      {"a folder named like the releases folder",
       {kMain, kHelper, kLibrary, {.name = ".tarnwick-releases", .type = AE_IFDIR}},
       "the update holds a name the program folder uses itself: .tarnwick-releases/"},
      {"names that differ from those only in case or by more",
       {kMain, kHelper, kLibrary, {.name = "Current"}, {.name = "current.txt"}, {.name = ".Tarnwick-Releases"},
        {.name = ".tarnwick-releases-old"}},
       ""},
  };
  for (const auto& c : cases) {
    platform::testing::ScratchDir dir;
    auto names = unpack_release(tar_archive(c.entries), dir.path);
    if (c.error.empty()) {
      ASSERT_TRUE(names) << c.what << ": " << names.error();
      EXPECT_TRUE(fs::is_regular_file(dir.path / "tarnwick")) << c.what;
    } else {
      ASSERT_FALSE(names) << c.what;
      EXPECT_EQ(names.error(), c.error) << c.what;
    }
    EXPECT_FALSE(fs::exists(dir.path.parent_path() / "evil")) << c.what;
  }
  platform::testing::ScratchDir dir;
  EXPECT_TRUE(unpack_release("not a tar archive at all", dir.path).error().starts_with("the update can't be unpacked"));
}

// A release whose two programs and library say which release they belong
// to, with `extra` files beside them.
std::string release(const std::string& marker, const std::vector<std::string>& extra = {}) {
  std::vector<TarEntry> entries = {{.name = "tarnwick", .content = marker + " main"},
                                   {.name = "tarnwick-steam", .content = marker + " helper", .mode = 0600},
                                   {.name = "libsteam_api.so", .content = marker + " library", .mode = 0644}};
  for (const auto& name : extra) entries.push_back({.name = name, .content = marker + " " + name, .mode = 0644});
  return tar_archive(entries);
}

// The program folder as first unpacked by hand: plain files.
void plain_program(const fs::path& folder) {
  write_text(folder / "tarnwick", "old main");
  write_text(folder / "tarnwick-steam", "old helper");
  write_text(folder / "libsteam_api.so", "old library");
}

// Which release the program folder shows: "old" or "new" when its programs
// at the top, the helper beside the main program's real file (the one the
// program starts) and the library beside the helper's real file (the one the
// helper loads) all belong to one release; otherwise what it found.
std::string shown_release(const fs::path& folder) {
  const std::string main = read_text(folder / "tarnwick");
  const std::string helper = read_text(folder / "tarnwick-steam");
  std::error_code ec;
  const std::string beside = read_text(fs::canonical(folder / "tarnwick", ec).parent_path() / "tarnwick-steam");
  const std::string library =
      read_text(fs::canonical(folder / "tarnwick-steam", ec).parent_path() / "libsteam_api.so");
  for (std::string marker : {"old", "new"})
    if (main == marker + " main" && helper == marker + " helper" && beside == helper &&
        library == marker + " library")
      return marker;
  return fmt::format("a mix: main '{}', helper '{}', beside the main '{}', library beside the helper '{}'", main,
                     helper, beside, library);
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::ranges::sort(names);
  return names;
}

// What a start finds and sweeps, as the program does it from its real file.
void start_program(const fs::path& folder) {
  std::error_code ec;
  tidy_program_folder(folder, fs::canonical(folder / "tarnwick", ec).parent_path());
}

TEST(CheckRelease, RefusesWhatUnpackingRefusesWritingNothing) {
  for (const auto& entries : std::vector<std::vector<TarEntry>>{
           {kMain, kHelper, kLibrary}, {kMain, kHelper}, {kMain, kHelper, {.name = "../evil", .content = "x"}},
           {kMain, {.name = "tarnwick-steam", .type = AE_IFLNK, .link = "/bin/sh"}},
           {kMain, kHelper, kLibrary, {.name = "current"}}}) {
    const auto archive = tar_archive(entries);
    platform::testing::ScratchDir dir;
    auto unpacked = unpack_release(archive, dir.path);
    auto checked = check_release(archive);
    EXPECT_EQ(checked.has_value(), unpacked.has_value());
    if (!unpacked) {
      EXPECT_EQ(checked.error(), unpacked.error());
    }
  }
  // A payload cut short inside a file is no release either.
  const auto whole = release("new");
  EXPECT_FALSE(check_release(std::string_view(whole).substr(0, 700)));
}

TEST(InstallRelease, APlainProgramFolderGetsTheReleaseThroughLinksAndKeepsOtherFiles) {
  platform::testing::ScratchDir dir;
  plain_program(dir.path);
  write_text(dir.path / "tarnwick.log", "kept");
  auto program = install_release(release("new", {"README"}), dir.path);
  ASSERT_TRUE(program) << program.error();
  EXPECT_EQ(*program, dir.path / "tarnwick");
  EXPECT_EQ(shown_release(dir.path), "new");
  EXPECT_EQ(read_text(dir.path / "README"), "new README");
  EXPECT_EQ(read_text(dir.path / "tarnwick.log"), "kept");
  for (auto name : {"tarnwick", "tarnwick-steam", "libsteam_api.so", "README"})
    EXPECT_EQ(fs::read_symlink(dir.path / name), fs::path(".tarnwick-releases/current") / name) << name;
  for (auto name : {"tarnwick", "tarnwick-steam"})
    EXPECT_EQ(fs::status(dir.path / name).permissions() & fs::perms::all, fs::perms(0755)) << name;
  EXPECT_EQ(fs::status(fs::canonical(dir.path / "tarnwick").parent_path()).permissions() & fs::perms::all,
            fs::perms(0755));

  // The next start keeps the release in use and nothing else.
  start_program(dir.path);
  const auto releases = dir.path / ".tarnwick-releases";
  EXPECT_EQ(names_in(releases), (std::vector<std::string>{"current", fs::read_symlink(releases / "current")}));
  EXPECT_EQ(names_in(dir.path),
            (std::vector<std::string>{".tarnwick-releases", "README", "libsteam_api.so", "tarnwick", "tarnwick-steam",
                                      "tarnwick.log"}));
}

TEST(InstallRelease, TheNextReleaseSwitchesTheLinksAtTheTopAsOne) {
  platform::testing::ScratchDir dir;
  ASSERT_TRUE(install_release(release("old", {"notes.txt"}), dir.path));
  start_program(dir.path);
  // Someone's own file and link are no release files.
  write_text(dir.path / "mine.txt", "mine");
  fs::create_symlink("/bin/sh", dir.path / "my-shell");
  ASSERT_TRUE(install_release(release("new", {"README"}), dir.path));
  EXPECT_EQ(shown_release(dir.path), "new");
  EXPECT_EQ(read_text(dir.path / "README"), "new README");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path / "notes.txt"))) << "a file the new release doesn't have";
  start_program(dir.path);
  EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{".tarnwick-releases", "README", "libsteam_api.so", "mine.txt",
                                                          "my-shell", "tarnwick", "tarnwick-steam"}));
  EXPECT_EQ(names_in(dir.path / ".tarnwick-releases").size(), 2u);
}

TEST(InstallRelease, ABadArchiveLeavesTheProgramFolderAsItWas) {
  const std::vector<std::pair<std::string, std::string>> archives = {
      {"a name outside", tar_archive({kMain, kLibrary, {.name = "../tarnwick-steam", .content = "x"}})},
      // Installed, it would leave the helper with no Steam to load.
      {"no Steamworks library", tar_archive({kMain, kHelper})},
      // The top already has a folder of that name where its link would go.
      {"a file named like the releases folder", tar_archive({kMain, kHelper, kLibrary, {.name = ".tarnwick-releases"}})},
  };
  for (const auto& [what, archive] : archives) {
    platform::testing::ScratchDir dir;
    plain_program(dir.path);
    auto program = install_release(archive, dir.path);
    ASSERT_FALSE(program) << what;
    EXPECT_EQ(shown_release(dir.path), "old") << what;
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"libsteam_api.so", "tarnwick", "tarnwick-steam"})) << what;
  }
}

// The install is stopped by a real SIGKILL just before each of its changes
// on disk in turn, from a plain program folder and from one an earlier
// release was installed into. After every kill the folder shows the old
// release or the new one, whole; once the new one showed, later kills show
// it too; and the next start sweeps everything the kill left.
TEST(InstallRelease, AKillAtAnyStepLeavesOneReleaseWholeAndTheNextStartSweepsTheRest) {
  struct Start {
    std::string what;
    std::function<void(const fs::path&)> prepare;
  };
  const std::vector<Start> starts = {
      {"plain files", plain_program},
      {"an earlier release",
       [](const fs::path& folder) {
         ASSERT_TRUE(install_release(release("old", {"notes.txt"}), folder));
         start_program(folder);
       }},
  };
  const auto archive = release("new", {"README"});
  for (const auto& start : starts) {
    int steps = 0;
    {
      platform::testing::ScratchDir dir;
      start.prepare(dir.path);
      ASSERT_TRUE(install_release(archive, dir.path, [&](std::string_view) { ++steps; }));
    }
    ASSERT_GT(steps, 5) << start.what;
    bool switched = false;
    for (int kill_at = 0; kill_at <= steps; ++kill_at) {
      platform::testing::ScratchDir dir;
      start.prepare(dir.path);
      if (kill_at < steps) {
        EXPECT_EXIT(
            {
              int n = 0;
              (void)install_release(archive, dir.path, [&](std::string_view) {
                if (n++ == kill_at) std::raise(SIGKILL);
              });
              std::_Exit(0);
            },
            ::testing::KilledBySignal(SIGKILL), "")
            << start.what << ", step " << kill_at;
      } else {
        ASSERT_TRUE(install_release(archive, dir.path));
      }
      const std::string shown = shown_release(dir.path);
      const std::string where = fmt::format("{}, killed before step {} of {}", start.what, kill_at, steps);
      ASSERT_TRUE(shown == "old" || shown == "new") << where << ": " << shown;
      if (switched) {
        EXPECT_EQ(shown, "new") << where;
      }
      switched = shown == "new";

      start_program(dir.path);
      EXPECT_EQ(shown_release(dir.path), shown) << where;
      const auto releases = dir.path / ".tarnwick-releases";
      for (const auto& name : names_in(dir.path)) EXPECT_FALSE(name.starts_with(".tarnwick-update-")) << where;
      if (fs::exists(releases)) {
        auto kept = names_in(releases);
        std::erase(kept, "current");
        EXPECT_LE(kept.size(), 1u) << where << ": " << fmt::format("{}", fmt::join(kept, ", "));
        if (fs::exists(releases / "current")) {
          EXPECT_EQ(kept, std::vector<std::string>{fs::read_symlink(releases / "current")}) << where;
        }
      }
      const bool earlier = start.what == "an earlier release";
      EXPECT_EQ(fs::exists(dir.path / "README"), shown == "new") << where;
      EXPECT_EQ(fs::exists(dir.path / "notes.txt"), earlier && shown == "old") << where;
    }
    EXPECT_TRUE(switched) << start.what;
  }
}

TEST(TidyProgramFolder, SweepsUnpackingFoldersOfEarlierVersionsAndNothingElse) {
  platform::testing::ScratchDir dir;
  plain_program(dir.path);
  const auto left = dir.path / ".tarnwick-update-a1B2c3";
  fs::create_directories(left / "deep");
  for (int i = 0; i < 300; ++i) write_text(left / fmt::format("f{}", i), "x");
  write_text(left / "deep" / "tarnwick", "half");
  fs::create_directories(dir.path.parent_path() / (dir.path.filename().string() + "-elsewhere"));
  fs::create_directory_symlink(dir.path.parent_path() / (dir.path.filename().string() + "-elsewhere"),
                               dir.path / ".tarnwick-update-link");
  write_text(dir.path / "notes.txt", "mine");
  tidy_program_folder(dir.path, dir.path);
  EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{".tarnwick-update-link", "libsteam_api.so", "notes.txt",
                                                          "tarnwick", "tarnwick-steam"}));
  EXPECT_EQ(shown_release(dir.path), "old");
  fs::remove_all(dir.path.parent_path() / (dir.path.filename().string() + "-elsewhere"));
}

// Held shared, as by a program running from it (another process's lock
// stands in: locks of two openings of a folder meet as those of two
// processes do).
platform::FolderLock held_shared(const fs::path& folder) {
  auto lock = platform::FolderLock::open(folder);
  if (!lock) throw std::runtime_error(lock.error());
  EXPECT_TRUE(lock->shared());
  return std::move(*lock);
}

TEST(TidyProgramFolder, LeavesAReleaseARunningProgramHoldsAndTakesItOnceLetGo) {
  platform::testing::ScratchDir dir;
  ASSERT_TRUE(install_release(release("old"), dir.path));
  const auto old_folder = fs::canonical(dir.path / "tarnwick").parent_path();
  ASSERT_TRUE(install_release(release("new"), dir.path));
  const auto releases = dir.path / ".tarnwick-releases";
  const auto left = releases / "release-left01";  // what an install killed half-way left
  fs::create_directory(left);
  {
    auto running = held_shared(old_folder);
    start_program(dir.path);
    EXPECT_EQ(read_text(old_folder / "tarnwick"), "old main");
    EXPECT_EQ(read_text(old_folder / "tarnwick-steam"), "old helper");
    EXPECT_FALSE(fs::exists(left)) << "held by nobody";
  }
  start_program(dir.path);
  EXPECT_FALSE(fs::exists(old_folder));
  EXPECT_EQ(names_in(releases).size(), 2u);
  EXPECT_EQ(shown_release(dir.path), "new");
}

// The releases folder held shared: an install is under way in another
// process, whose half-made release and links look left over.
TEST(TidyProgramFolder, NothingIsSweptWhileAnInstallIsUnderWay) {
  platform::testing::ScratchDir dir;
  ASSERT_TRUE(install_release(release("old"), dir.path));
  const auto releases = dir.path / ".tarnwick-releases";
  const auto half_made = releases / "release-half01";
  fs::create_directory(half_made);
  fs::create_symlink(half_made.filename(), releases / ".link-ab12cd");
  const auto old_unpack = dir.path / ".tarnwick-update-Zx81Qa";
  fs::create_directory(old_unpack);
  {
    auto installing = held_shared(releases);
    start_program(dir.path);
    EXPECT_EQ(names_in(releases).size(), 4u);
    EXPECT_TRUE(fs::exists(old_unpack));
  }
  start_program(dir.path);
  EXPECT_EQ(names_in(releases).size(), 2u);
  EXPECT_FALSE(fs::exists(old_unpack));
  EXPECT_EQ(shown_release(dir.path), "old");
}

TEST(ProgramFolder, OfAProgramInAReleaseFolderOrAPlainOne) {
  platform::testing::ScratchDir dir;
  EXPECT_EQ(program_folder_of("/opt/tarnwick/tarnwick"), fs::path("/opt/tarnwick"));
  EXPECT_EQ(program_folder_of("/opt/t/.tarnwick-releases/release-ab12cd/tarnwick"), fs::path("/opt/t"));
  ASSERT_TRUE(install_release(release("new"), dir.path));
  const auto real = fs::canonical(dir.path / "tarnwick");
  EXPECT_EQ(program_folder_of(real), dir.path);
  EXPECT_EQ(launch_path_of(real), dir.path / "tarnwick");
  // A release that is not the one in use starts by its own path.
  const auto earlier = real.parent_path().parent_path() / "release-000000";
  fs::create_directories(earlier);
  write_text(earlier / "tarnwick", "old main");
  EXPECT_EQ(launch_path_of(earlier / "tarnwick"), earlier / "tarnwick");
  EXPECT_EQ(launch_path_of(dir.path / "elsewhere" / "tarnwick"), dir.path / "elsewhere" / "tarnwick");
}

// A signed release, downloaded and verified, installed into a program folder
// of its own: the process ends with code 0 and the new program starts, once
// it has ended, with the same arguments.
TEST(InstallAndRestart, StartsTheNewProgramAfterExiting) {
  // The default death test style forks right here, so the child works on
  // this test's folder (this test runs no threads of its own).
  platform::testing::ScratchDir dir;
  plain_program(dir.path);
  const auto keys = release_sign::make_key_pair();
  auto served = testing::serve_release(keys, "0.1.65", program_release());
  auto updater = Updater::create({served.manifest, release_sign::public_key_setting(keys), "0.1.64"});
  ASSERT_TRUE(updater) << updater.error();
  auto release = updater->check();
  ASSERT_TRUE(release && *release);
  auto payload = updater->download(**release);
  ASSERT_TRUE(payload) << payload.error();

  const std::vector<std::string> args = {"--automation", "tarnwick://join/192.0.2.1:2302", "two words"};
  EXPECT_EXIT(
      {
        (void)install_and_restart(*payload, dir.path, args);
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  const auto started = dir.path / "started";
  ASSERT_TRUE(platform::testing::eventually([&] { return fs::exists(started); })) << "the new program did not start";
  EXPECT_EQ(read_text(started), "--automation\ntarnwick://join/192.0.2.1:2302\ntwo words\n");
  EXPECT_EQ(read_text(dir.path / "tarnwick-steam"), "helper new\n");
  // The helper loads the library from beside its own real file.
  EXPECT_EQ(read_text(fs::canonical(dir.path / "tarnwick-steam").parent_path() / "libsteam_api.so"), "library new\n");
}

TEST(InstallAndRestart, AFolderThatCantTakeTheUpdateIsAnErrorNotAnExit) {
  platform::testing::ScratchDir dir;
  auto installed = install_and_restart(tar_archive({kMain, kHelper, kLibrary}), dir.path / "missing-folder", {});
  ASSERT_FALSE(installed);
  EXPECT_TRUE(installed.error().starts_with("can't make a folder for the update")) << installed.error();
}

}  // namespace
}  // namespace tarnwick::update
