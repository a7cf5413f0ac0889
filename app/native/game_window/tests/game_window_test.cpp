#include "game_window/game_window.hpp"

#include <gtest/gtest.h>

#include "fake_home/fake_home.hpp"
#include "fake_home/fake_system.hpp"
#include "platform/fs.hpp"

namespace {

namespace fs = std::filesystem;
using tarnwick::MonitorRect;
using tarnwick::SizeChoice;
using tarnwick::WindowRect;
using tarnwick::fake::fake_system;
using tarnwick::fake::TempDir;


std::vector<std::string> labels(const std::vector<SizeChoice>& choices) {
  std::vector<std::string> out;
  for (const auto& c : choices) out.push_back(c.label);
  return out;
}

const MonitorRect kFullHd{0, 0, 1920, 1080};

TEST(ReadCfgInt, FirstLineWithAValidNumber) {
  const struct {
    const char* what;
    std::string text, key;
    std::optional<std::int32_t> value;
  } cases[] = {
      {"plain", "WinX=5;\n", "WinX", 5},
      {"blanks around the line", "   WinX=-8;  \r\n", "WinX", -8},
      {"several semicolons and inner blanks", "WinX= 12 ;;;\n", "WinX", 12},
      {"plus sign", "WinX=+7;", "WinX", 7},
      {"blank after the key", "WinX = 5;\n", "WinX", std::nullopt},
      {"key is case-sensitive", "winx=5;\n", "WinX", std::nullopt},
      {"longer key", "WinXY=5;\n", "WinX", std::nullopt},
      {"first invalid, second counts", "WinX=abc;\nWinX=10;\n", "WinX", 10},
      {"out of range", "WinX=2147483648;\n", "WinX", std::nullopt},
      {"lowest value", "WinX=-2147483648;\n", "WinX", -2147483648},
      {"double sign", "WinX=--1;\n", "WinX", std::nullopt},
      {"sign alone", "WinX=-;\n", "WinX", std::nullopt},
      {"nothing", "", "WinX", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tarnwick::read_cfg_int(c.text, c.key), c.value) << c.what;
}

TEST(SizeChoices, PresetsThatFitWithTheirLabels) {
  EXPECT_TRUE(tarnwick::size_choices(std::nullopt, {}).empty());
  const MonitorRect one[] = {kFullHd};
  EXPECT_EQ(labels(tarnwick::size_choices(std::nullopt, one)),
            (std::vector<std::string>{"1280 \u00d7 720", "1366 \u00d7 768", "1600 \u00d7 900",
                                      "1920 \u00d7 1080 (fills your main screen)"}));
  const MonitorRect two[] = {kFullHd, {1920, 0, 2560, 1440}};
  auto choices = tarnwick::size_choices(std::nullopt, two);
  EXPECT_EQ(labels(choices),
            (std::vector<std::string>{"1280 \u00d7 720", "1366 \u00d7 768", "1600 \u00d7 900",
                                      "1920 \u00d7 1080 (fills your main screen)",
                                      "2560 \u00d7 1080 (on another screen)",
                                      "2560 \u00d7 1440 (on another screen)"}));
  EXPECT_EQ(choices.back(), (SizeChoice{2560, 1440, "2560 \u00d7 1440 (on another screen)"}));
}

TEST(SizeChoices, SavedAndOddMonitorSizesJoinInSortedPlace) {
  const MonitorRect screens[] = {{0, 0, 1700, 1000}};
  auto choices = tarnwick::size_choices(WindowRect{0, 0, 1700, 950}, screens);
  EXPECT_EQ(labels(choices),
            (std::vector<std::string>{"1280 \u00d7 720", "1366 \u00d7 768", "1600 \u00d7 900",
                                      "1700 \u00d7 950", "1700 \u00d7 1000 (fills your main screen)"}));
}

TEST(MonitorList, PrimaryFirstThenTheRestWithoutRepeats) {
  const MonitorRect second{1920, 0, 2560, 1440};
  auto list = tarnwick::monitor_list(std::optional(second),
                                     std::vector<MonitorRect>{kFullHd, second, kFullHd});
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, (std::vector<MonitorRect>{second, kFullHd}));
  EXPECT_EQ(tarnwick::monitor_list(std::nullopt, std::vector<MonitorRect>{})->size(), 0u);
  EXPECT_EQ(tarnwick::monitor_list(std::unexpected(std::string("no display")), std::vector<MonitorRect>{})
                .error(),
            "no display");
  EXPECT_EQ(tarnwick::monitor_list(std::optional(kFullHd), std::unexpected(std::string("gone"))).error(),
            "gone");
}

TEST(RewriteWindowKeys, ReplacesFirstLinesKeepsEndingsAndAppendsTheRest) {
  const struct {
    const char* what;
    std::string in;
    WindowRect r;
    std::string out;
  } cases[] = {
      {"replaces each key's line, ending kept",
       "a=1;\n  WinX=5; // old\nWinY=6;\nWindowWidth=7;\nWindowHeight=8;\n", {277, 156, 1366, 768},
       "a=1;\nWinX=277;\nWinY=156;\nWindowWidth=1366;\nWindowHeight=768;\n"},
      {"CRLF file without keys gets them with CRLF", "a=1;\r\nb=2;\r\n", {-8, 0, 800, 600},
       "a=1;\r\nb=2;\r\nWinX=-8;\r\nWinY=0;\r\nWindowWidth=800;\r\nWindowHeight=600;\r\n"},
      {"no line break at the end gets one first", "a=1;", {1, 2, 3, 4},
       "a=1;\nWinX=1;\nWinY=2;\nWindowWidth=3;\nWindowHeight=4;\n"},
      {"only the first of two lines changes", "WinX=abc;\r\nWinX=10;\r\n", {1, 2, 3, 4},
       "WinX=1;\r\nWinX=10;\r\nWinY=2;\r\nWindowWidth=3;\r\nWindowHeight=4;\r\n"},
      {"empty file", "", {1, 2, 3, 4}, "WinX=1;\nWinY=2;\nWindowWidth=3;\nWindowHeight=4;\n"},
      {"last line without ending is replaced in place", "WindowHeight=1", {1, 2, 3, 4},
       "WindowHeight=4;\nWinX=1;\nWinY=2;\nWindowWidth=3;\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(tarnwick::rewrite_window_keys(c.in, c.r), c.out) << c.what;
}

class GameWindowHome : public ::testing::Test {
 protected:
  void SetUp() override { scene = tarnwick::fake::build_standard_home(dir.path()); }
  fs::path cfg() const { return scene.documents / "DayZ/DayZ.cfg"; }
  fs::path backup() const { return scene.documents / "DayZ/DayZ.cfg.before-tarnwick"; }
  TempDir dir;
  tarnwick::fake::Scene scene;
};

TEST_F(GameWindowHome, DocumentsFolderLiesInTheProtonPrefixOfDayzsLibrary) {
  EXPECT_EQ(tarnwick::documents_folder(fake_system(dir.path())),
            fs::canonical(scene.library) /
                "steamapps/compatdata/221100/pfx/drive_c/users/steamuser/Documents");
  TempDir empty;
  EXPECT_FALSE(tarnwick::documents_folder(fake_system(empty.path())));
}

TEST_F(GameWindowHome, InfoReadsTheSavedRectangleAndChecksTheFit) {
  const MonitorRect screens[] = {kFullHd};
  auto info = tarnwick::read_window_info(fake_system(dir.path()), screens);
  ASSERT_TRUE(info.saved);
  EXPECT_EQ(*info.saved, (WindowRect{320, 180, 1280, 720}));
  EXPECT_TRUE(info.fits);
  EXPECT_EQ(info.choices.size(), 4u);
  EXPECT_TRUE(tarnwick::to_json(info).dump().starts_with(
      R"({"saved":{"x":320,"y":180,"width":1280,"height":720},"fits":true,)"
      R"("choices":[{"width":1280,"height":720,"label":"1280 × 720"},)"));

  EXPECT_FALSE(tarnwick::read_window_info(fake_system(dir.path()), {}).fits);  // no monitors

  tarnwick::fake::write_file(cfg(), "WinX=-8;\nWinY=0;\nWindowWidth=1280;\nWindowHeight=720;\n");
  EXPECT_FALSE(tarnwick::read_window_info(fake_system(dir.path()), screens).fits);  // off the left edge

  tarnwick::fake::write_file(cfg(), "WinX=0;\nWinY=0;\nWindowWidth=-1;\nWindowHeight=720;\n");
  info = tarnwick::read_window_info(fake_system(dir.path()), screens);
  EXPECT_FALSE(info.saved);
  EXPECT_TRUE(info.fits);
  EXPECT_EQ(tarnwick::to_json(info)["saved"], nullptr);

  tarnwick::fake::write_file(cfg(), "WinX=2147483647;\nWinY=0;\nWindowWidth=4294967;\nWindowHeight=1;\n");
  EXPECT_FALSE(tarnwick::read_window_info(fake_system(dir.path()), screens).fits);  // no overflow into a fit

  fs::remove(cfg());
  info = tarnwick::read_window_info(fake_system(dir.path()), screens);
  EXPECT_FALSE(info.saved);
  EXPECT_TRUE(info.fits);
}

TEST_F(GameWindowHome, SetCentresOnTheFirstScreenThatHoldsItAndBacksUpOnce) {
  const std::string original = *platform::read_file(cfg());
  const MonitorRect screens[] = {kFullHd};
  auto r = tarnwick::set_window_size(fake_system(dir.path()), 1366, 768, screens);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, (WindowRect{277, 156, 1366, 768}));
  auto text = *platform::read_file(cfg());
  EXPECT_NE(text.find("WinX=277;\nWinY=156;\nWindowWidth=1366;\nWindowHeight=768;\n"), std::string::npos);
  EXPECT_NE(text.find("renderW=1280;"), std::string::npos);  // other settings kept
  EXPECT_EQ(platform::read_file(backup()), original);

  const MonitorRect two[] = {kFullHd, {1920, -200, 2560, 1440}};
  r = tarnwick::set_window_size(fake_system(dir.path()), 2560, 1080, two);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (WindowRect{1920, -20, 2560, 1080}));
  EXPECT_EQ(platform::read_file(backup()), original);  // the first backup stays
  // Nothing but the file, its backup and DayZ's profile: no temporary files.
  EXPECT_EQ(std::distance(fs::directory_iterator(cfg().parent_path()), fs::directory_iterator()), 3);
}

TEST_F(GameWindowHome, SetRefusesInTheOrderOfItsChecks) {
  const MonitorRect screens[] = {kFullHd};
  auto with_dayz = fake_system(dir.path(), {{7, "DayZ_x64.exe", tarnwick::fake::kFakeUserId}});
  EXPECT_EQ(tarnwick::set_window_size(with_dayz, 5000, 5000, screens).error(), tarnwick::kCloseDayzFirst);
  // Another user's game on the same machine reads another DayZ.cfg: no reason to wait.
  auto with_theirs = fake_system(dir.path(), {{7, "DayZ_x64.exe", tarnwick::fake::kFakeUserId + 1}});
  EXPECT_EQ(tarnwick::set_window_size(with_theirs, 5000, 5000, screens).error(), tarnwick::kNoScreenFits);
  TempDir empty;
  EXPECT_EQ(tarnwick::set_window_size(fake_system(empty.path()), 5000, 5000, screens).error(),
            tarnwick::kNoDocuments);
  EXPECT_EQ(tarnwick::set_window_size(fake_system(dir.path()), 2560, 1440, screens).error(),
            tarnwick::kNoScreenFits);
  EXPECT_EQ(tarnwick::set_window_size(fake_system(dir.path()), 1280, 720, {}).error(), tarnwick::kNoScreenFits);
  tarnwick::fake::write_file(cfg(), "WinX=\xff;\n");
  EXPECT_EQ(tarnwick::set_window_size(fake_system(dir.path()), 1280, 720, screens).error(), tarnwick::kNoDayzCfg);
  EXPECT_FALSE(fs::exists(backup()));
  fs::remove(cfg());
  EXPECT_EQ(tarnwick::set_window_size(fake_system(dir.path()), 1280, 720, screens).error(), tarnwick::kNoDayzCfg);
}

TEST_F(GameWindowHome, AFailedBackupGivesTheSystemsTextAndLeavesTheFileAlone) {
  const MonitorRect screens[] = {kFullHd};
  const std::string original = *platform::read_file(cfg());
  const fs::path folder = cfg().parent_path();
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  struct Restore {
    fs::path p;
    ~Restore() { fs::permissions(p, fs::perms::owner_all); }
  } restore{folder};
  if (platform::write_file_atomic(folder / "probe", "x"))
    GTEST_SKIP() << "running with rights that ignore folder permissions";
  auto r = tarnwick::set_window_size(fake_system(dir.path()), 1280, 720, screens);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Couldn't back up DayZ.cfg: Permission denied");
  EXPECT_EQ(platform::read_file(cfg()), original);
}

}  // namespace
