#include "game_logs/join_checks.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "fake_home/fake_home.hpp"
#include "game_logs/tests/fake_logs.hpp"
#include "platform/fs.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::game_logs;
using tarnwick::game_logs::testing::FakeLogs;
using tarnwick::game_logs::testing::kSince;
using tarnwick::game_logs::testing::rpt;

constexpr std::string_view kIp = "203.0.113.9";
constexpr std::uint16_t kPort = 2302;
const std::string kOurs = rpt(R"("-mod=Z:\x\!tarnwick\@CF" -connect=203.0.113.9:2302:2303 -nopause)");
const std::string kRefused = rpt("-connect=203.0.113.9:2302:2303", "18:42:57.441 Error thrown: 0x0001000B (Wrong password)\r\n");

std::optional<JoinTarget> target(const FakeLogs& logs, std::uint64_t since = kSince) {
  auto r = find_join_target(logs.source(), kIp, kPort, since);
  EXPECT_TRUE(r) << r.error();
  return r ? *r : std::nullopt;
}

bool rejected(const FakeLogs& logs, std::uint64_t since = kSince) {
  auto r = password_was_rejected(logs.source(), kIp, kPort, since);
  EXPECT_TRUE(r) << r.error();
  return r && *r;
}

const JoinTarget kMatch{"203.0.113.9:2302:2303", true};

TEST(JoinTarget, OnlyALogMadeSinceFiveSecondsBeforeTheLaunchCounts) {
  struct Case {
    const char* what;
    std::int64_t created, modified;
    std::optional<JoinTarget> want;
  };
  const Case cases[] = {
      {"made 4 s before", -4'000, -4'000, kMatch},
      {"made exactly 5 s before", -5'000, -5'000, kMatch},
      {"made 6 s before, written to after the launch", -6'000, 30'000, std::nullopt},
      {"made after the launch", 2'000, 2'000, kMatch},
  };
  for (const auto& c : cases) {
    FakeLogs logs;
    logs.add("DayZ_x64_2026-12-01_18-42-10.RPT", kOurs, c.created, c.modified);
    EXPECT_EQ(target(logs), c.want) << c.what;
  }
}

TEST(JoinTarget, ALaunchNearTheEpochReachesBackToTheEpochOnly) {
  FakeLogs logs;
  logs.add("a.rpt", kOurs, -static_cast<std::int64_t>(kSince), 0);  // made at the epoch itself
  EXPECT_EQ(target(logs, 3'000), kMatch);
  FakeLogs before;
  before.add("a.rpt", kOurs, -static_cast<std::int64_t>(kSince) - 1, 0);  // a moment before 1970
  EXPECT_EQ(target(before, 3'000), std::nullopt);
  EXPECT_EQ(target(before, 0), std::nullopt);
}

TEST(JoinTarget, ALaunchTimeBeyondFileTimesIsAnError) {
  FakeLogs logs;
  auto r = find_join_target(logs.source(), kIp, kPort, UINT64_MAX);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kLaunchTimeOutOfRange);
  EXPECT_FALSE(password_was_rejected(logs.source(), kIp, kPort, UINT64_MAX));
}

TEST(JoinTarget, ReadsOnlyTheNewestLog) {
  const std::string other = rpt("-connect=198.51.100.4:2402:2403");
  {
    FakeLogs logs;  // the newest by creation time decides, wherever it is listed
    logs.add("b.rpt", other, 1'000, 1'000);
    logs.add("a.rpt", kOurs, 500, 9'000);
    EXPECT_EQ(target(logs), (JoinTarget{"198.51.100.4:2402:2403", false}));
  }
  {
    FakeLogs logs;  // equal times: the one listed later
    logs.add("a.rpt", other, 1'000, 1'000);
    logs.add("b.rpt", kOurs, 1'000, 1'000);
    EXPECT_EQ(target(logs), kMatch);
  }
  {
    FakeLogs logs;  // the newest can't be read: no older log stands in
    logs.add("a.rpt", kOurs, 0, 0);
    logs.add("locked.rpt", kOurs, 1'000, 1'000);
    logs.texts.erase("locked.rpt");
    EXPECT_EQ(target(logs), std::nullopt);
  }
  {
    FakeLogs logs;  // other files and folders are no logs
    logs.add("a.rpt", kOurs, 0, 0);
    logs.add("crash_2026-12-01.log", other, 1'000, 1'000);
    logs.add("DayZ_x64.rpt.bak", other, 1'000, 1'000);
    logs.entries.push_back({"newer.rpt", true, 0, tarnwick::game_logs::testing::at_ms(kSince + 2'000), tarnwick::game_logs::testing::at_ms(kSince + 2'000)});
    EXPECT_EQ(target(logs), kMatch);
  }
}

TEST(JoinTarget, ALogOfSixtyFourMebibytesIsTheLargestRead) {
  for (auto [size, want] : {std::pair{kMaxRptBytes, true}, std::pair{kMaxRptBytes + 1, false}}) {
    FakeLogs logs;
    logs.add("a.rpt", kOurs, 0, 0);
    logs.add("big.rpt", kOurs, 1'000, 1'000);
    logs.entries.back().size = size;
    logs.texts["big.rpt"] = rpt("-connect=198.51.100.4:2402");
    // The big one is passed over, so the smaller one is the newest candidate.
    EXPECT_EQ(target(logs)->matches, !want) << size;
  }
}

TEST(JoinTarget, WaitsForTheStartHeader) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<JoinTarget> want;
  };
  std::string twelve;
  for (int i = 0; i < 12; ++i) twelve += "\n";
  const Case cases[] = {
      {"nothing written yet", "", std::nullopt},
      {"the header on line 12", std::string(11, '\n') + "== C:\\DayZ\\DAYZ_X64.EXE -connect=203.0.113.9:2302",
       JoinTarget{"203.0.113.9:2302", true}},
      {"the header on line 13", twelve + "== C:\\DayZ\\DayZ_x64.exe -connect=203.0.113.9:2302", std::nullopt},
      {"a == line without a program", "== -connect=203.0.113.9:2302", std::nullopt},
      {"a header but no -connect=", rpt("-nopause"), JoinTarget{std::nullopt, false}},
      {"another server", rpt("-connect=198.51.100.4:2302:2303"), JoinTarget{"198.51.100.4:2302:2303", false}},
      {"a longer port", rpt("-connect=203.0.113.9:23020"), JoinTarget{"203.0.113.9:23020", false}},
      {"the game port alone", rpt("-connect=203.0.113.9 -port=2302"), JoinTarget{"203.0.113.9:2302", true}},
  };
  for (const auto& c : cases) EXPECT_EQ(rpt_join_target(c.text, kIp, kPort), c.want) << c.what;
  // A host name in other letter case is the same host; the address is answered as logged.
  EXPECT_EQ(rpt_join_target(rpt("-connect=DayZ.Example.NET:2302:2303"), "dayz.example.net", kPort),
            (JoinTarget{"DayZ.Example.NET:2302:2303", true}));
}

TEST(JoinTarget, NothingToTellWithoutAReadableFolder) {
  FakeLogs logs;
  logs.add("a.rpt", kOurs, 0, 0);
  logs.listable = false;
  EXPECT_EQ(target(logs), std::nullopt);
  RptSource none = FakeLogs{}.source();
  none.folder.reset();
  EXPECT_EQ(*find_join_target(none, kIp, kPort, kSince), std::nullopt);
  EXPECT_EQ(*password_was_rejected(none, kIp, kPort, kSince), false);
}

TEST(JoinTargetJson, HasConnectThenMatches) {
  EXPECT_EQ(to_json(kMatch).dump(), R"({"connect":"203.0.113.9:2302:2303","matches":true})");
  EXPECT_EQ(to_json(JoinTarget{}).dump(), R"({"connect":null,"matches":false})");
}

TEST(PasswordRejected, LooksAtLogsWrittenSinceAMinuteBeforeTheLaunch) {
  struct Case {
    const char* what;
    std::int64_t created, modified;
    bool want;
  };
  const Case cases[] = {
      {"written 59 s before", -600'000, -59'000, true},
      {"written 61 s before", -600'000, -61'000, false},
      {"made long before, written after the launch", -600'000, 5'000, true},
  };
  for (const auto& c : cases) {
    FakeLogs logs;
    logs.add("a.RPT", kRefused, c.created, c.modified);
    EXPECT_EQ(rejected(logs), c.want) << c.what;
  }
  FakeLogs early;
  early.add("a.rpt", kRefused, -static_cast<std::int64_t>(kSince), -static_cast<std::int64_t>(kSince));
  EXPECT_TRUE(rejected(early, 59'000)) << "the window stops at the epoch";
}

TEST(PasswordRejected, WalksEveryRecentLogOfTheServer) {
  FakeLogs logs;
  logs.add("locked.rpt", kRefused, 0, 0);
  logs.texts.erase("locked.rpt");  // skipped
  logs.add("other.rpt", rpt("-connect=198.51.100.4:2302", "Error thrown: 0x0001000B (Wrong password)\n"), 0, 0);
  logs.add("fine.rpt", kOurs, 0, 0);
  EXPECT_FALSE(rejected(logs)) << "a refusal in another server's log doesn't count";
  logs.add("ours.rpt", kRefused, -10'000, -10'000);
  EXPECT_TRUE(rejected(logs));
}

TEST(PasswordRejected, RecognisesTheRefusalLine) {
  const std::string ours = "-connect=203.0.113.9:2302:2303";
  struct Case {
    const char* what;
    std::string text;
    bool want;
  };
  const Case cases[] = {
      {"wrong password", rpt(ours, "Error thrown: 0x0001000B (Wrong password)\n"), true},
      {"no password given, any letter case", rpt(ours, "ERROR THROWN: 0X0001000a\n"), true},
      {"the code before the words", rpt(ours, "0x0001000a ... error thrown:\n"), true},
      {"another error", rpt(ours, "Error thrown: 0x00040001 (Server is restarting)\n"), false},
      {"the code without an error line", rpt(ours, "Connecting failed: 0x0001000B\n"), false},
      {"the two halves on two lines", rpt(ours, "Error thrown:\n0x0001000B\n"), false},
      {"the server named exactly", rpt("-connect=203.0.113.9 -port=2302", "Error thrown: 0x0001000B\n"), true},
      {"a longer port", rpt("-connect=203.0.113.9:23020", "Error thrown: 0x0001000B\n"), false},
      {"no connect address", rpt("-nopause", "Error thrown: 0x0001000B\n"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(rpt_shows_password_rejection(c.text, kIp, kPort), c.want) << c.what;
  // Unlike the join target, the host's letter case must agree.
  const std::string named = rpt("-connect=DayZ.Example.net:2302:2303", "Error thrown: 0x0001000B\n");
  EXPECT_TRUE(rpt_shows_password_rejection(named, "DayZ.Example.net", kPort));
  EXPECT_FALSE(rpt_shows_password_rejection(named, "dayz.example.net", kPort));
}

// The real listing and reads on a real folder; sparse files stand in for big logs.
TEST(JoinTargetOnDisk, ASparseLogOfSixtyFourMebibytesIsReadOneByteMoreIsNot) {
  tarnwick::fake::TempDir dir;
  const auto since = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::system_clock::now().time_since_epoch())
                                                    .count());
  const fs::path log = dir.path() / "DayZ_x64_2026-12-01_18-42-10.RPT";
  tarnwick::fake::write_file(log, kOurs);
  RptSource source{dir.path(), &platform::list_dir, system_rpt_source().read};
  fs::resize_file(log, kMaxRptBytes);
  auto r = find_join_target(source, kIp, kPort, since);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, kMatch);
  fs::resize_file(log, kMaxRptBytes + 1);
  EXPECT_EQ(*find_join_target(source, kIp, kPort, since), std::nullopt);
  EXPECT_EQ(*find_join_target(source, kIp, kPort, since + 60'000), std::nullopt) << "made before the window";
}

}  // namespace
