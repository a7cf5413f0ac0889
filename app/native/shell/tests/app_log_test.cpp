#include "shell/app_log.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "platform/fs.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("tarnwick-log-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

std::string read(const fs::path& p) { return platform::read_file(p).value_or("<missing>"); }

TEST(AppLog, CleaningCutsCharactersNotBytesAndBlanksControls) {
  struct Case {
    std::string in;
    std::size_t limit;
    std::string want;
  };
  const std::string astral = "\xF0\x9F\x98\x80";  // one character, four bytes
  std::string thousand_astral;
  for (int i = 0; i < 1000; ++i) thousand_astral += astral;
  const Case cases[] = {
      {std::string(1500, 'x'), 1000, std::string(1000, 'x')},
      {thousand_astral + "tail", 1000, thousand_astral},
      {"a\nb\tc", 1000, "a b c"},
      {"cr\rdel\x7f" "c1\xC2\x85" "nbsp\xC2\xA0", 1000, "cr del c1 nbsp\xC2\xA0"},
      {"", 1000, ""},
      {"abc", 2, "ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_log_text(c.in, c.limit), c.want) << c.in.substr(0, 20);
}

TEST(AppLog, LevelWordsAndTimes) {
  EXPECT_EQ(log_level_word("warn"), "warn ");
  EXPECT_EQ(log_level_word("error"), "error");
  EXPECT_EQ(log_level_word("info"), "info ");
  EXPECT_EQ(log_level_word("WARN"), "info ");
  EXPECT_EQ(log_level_word("debug"), "info ");
  EXPECT_EQ(log_level_word(""), "info ");

  EXPECT_EQ(log_time_text(1738566309), "2025-02-03T07:05:09Z");
  EXPECT_EQ(log_time_text(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(log_time_text(-5), "1970-01-01T00:00:00Z");
  EXPECT_EQ(log_time_text(951782400), "2000-02-29T00:00:00Z");
  EXPECT_EQ(log_time_text(4102444799), "2099-12-31T23:59:59Z");
}

TEST(AppLog, AppendWritesOneLineAndCreatesTheFolder) {
  TempDir dir;
  auto log = dir.path / "app" / "tarnwick.log";
  ASSERT_TRUE(append_log_line(log, "info", "backend reachable again", 1738566309));
  ASSERT_TRUE(append_log_line(log, "error", "", 1738566310));
  EXPECT_EQ(read(log),
            "2025-02-03T07:05:09Z info  backend reachable again\n"
            "2025-02-03T07:05:10Z error \n");
}

TEST(AppLog, SignInLinksNeverReachTheFile) {
  const std::string token(64, 'c');
  const std::pair<std::string, std::string> cases[] = {
      {"opening tarnwick://signed-in/" + token + "?app=0123456789abcdef0123456789abcdef failed",
       "opening tarnwick://signed-in/[hidden]"},
      {"TARNWICK://SIGNED-IN/" + token, "TARNWICK://SIGNED-IN/[hidden]"},
      {"link tarnwick%3A%2F%2Fsigned-in%2F" + token, "link tarnwick%3A%2F%2Fsigned-in%2F[hidden]"},
      {"tarnwick://signed-in/", "tarnwick://signed-in/[hidden]"},
      {"signed in as owner", "signed in as owner"},
      {"tarnwick://join/192.0.2.1:2302", "tarnwick://join/192.0.2.1:2302"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(mask_sign_in_links(in), want) << in;

  TempDir dir;
  auto log = dir.path / "tarnwick.log";
  ASSERT_TRUE(append_log_line(log, "warn", "got tarnwick://signed-in/" + token + "?app=x\nmore " + token, 1738566309));
  EXPECT_EQ(read(log), "2025-02-03T07:05:09Z warn  got tarnwick://signed-in/[hidden]\n");
}

TEST(AppLog, RotatesOnlyAboveTheLimit) {
  TempDir dir;
  auto log = dir.path / "tarnwick.log";
  auto old = dir.path / "tarnwick.log.1";
  fs::create_directories(dir.path);
  std::ofstream(log, std::ios::binary) << std::string(262143, 'a');
  ASSERT_TRUE(append_log_line(log, "info", "kept", 0));
  EXPECT_FALSE(fs::exists(old));
  EXPECT_EQ(fs::file_size(log), 262143u + std::string("1970-01-01T00:00:00Z info  kept\n").size());

  std::ofstream(old) << "older generation";
  std::ofstream(log, std::ios::binary | std::ios::trunc) << std::string(262144, 'b');
  ASSERT_TRUE(append_log_line(log, "warn", "fresh", 0));
  EXPECT_EQ(fs::file_size(old), 262144u);
  EXPECT_EQ(read(log), "1970-01-01T00:00:00Z warn  fresh\n");
}

TEST(AppLog, AnUnwritableLogAnswersTheSystemError) {
  TempDir dir;
  auto log = dir.path / "tarnwick.log";
  fs::create_directories(log);  // a folder where the file should be
  auto r = append_log_line(log, "info", "lost", 0);
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
}

TEST(AppLog, LinesFromManyThreadsNeverMix) {
  TempDir dir;
  auto log = dir.path / "tarnwick.log";
  constexpr int kThreads = 8, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i)
        ASSERT_TRUE(append_log_line(log, "info", std::string(100, static_cast<char>('a' + t)), 0));
    });
  for (auto& t : threads) t.join();
  std::ifstream in(log);
  std::string line;
  int count = 0;
  const std::regex well_formed("1970-01-01T00:00:00Z info  ([a-h])\\1{99}");
  while (std::getline(in, line)) {
    ++count;
    EXPECT_TRUE(std::regex_match(line, well_formed)) << line.substr(0, 60);
  }
  EXPECT_EQ(count, kThreads * kLines);
}

TEST(AppLog, LivesBesideTheCacheFolder) {
  EXPECT_EQ(log_path_for("/home/u/.local/share/com.tarnwick.launcher/cache"),
            fs::path("/home/u/.local/share/com.tarnwick.launcher/tarnwick.log"));
  EXPECT_EQ(log_path_for("cache"), fs::path("cache/tarnwick.log"));
}

}  // namespace
}  // namespace tarnwick
