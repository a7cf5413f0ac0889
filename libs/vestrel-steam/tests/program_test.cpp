// The built tarnwick-steam program, driven over its pipes against a scenario
// of the simulated Steam.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/fs.hpp"
#include "platform/signals.hpp"
#include "platform/process.hpp"
#include "platform/tests/eventually.hpp"
#include "temp_dir.hpp"
#include "vestrel_steam/protocol.hpp"

namespace vestrel_steam {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using testing::TempDir;

constexpr auto kPatience = platform::testing::kHang;


class Helper {
 public:
  // `scenario` empty: no scenario named at all, so the Steamworks library
  // beside `program` is what the helper talks to.
  Helper(const TempDir& dir, std::string scenario, std::vector<std::string> extra_args = {},
         const fs::path& program = TARNWICK_STEAM_PROGRAM,
         std::vector<std::pair<std::string, std::optional<std::string>>> env = {}) {
    // Tests write to helpers that may have ended already, as the application does.
    platform::ignore_broken_pipe();
    platform::ChildProcess::Options options;
    options.argv = {program.string()};
    options.pipe_input = true;
    options.argv.insert(options.argv.end(), extra_args.begin(), extra_args.end());
    // A home of its own: Valve's library looks for a Steam client there, and
    // the one on the machine running the tests is none of their business.
    options.env = {{"TARNWICK_STEAM_SIM", std::nullopt}, {"VESTREL_STEAM_SIM", std::nullopt},
                   {"HOME", dir.path.string()}};
    options.env.insert(options.env.end(), env.begin(), env.end());
    if (!scenario.empty()) {
      const auto file = dir.path / "scenario.json";
      EXPECT_TRUE(platform::write_file_atomic(file, scenario));
      options.env.emplace_back("TARNWICK_STEAM_SIM", file.string());
    }
    stderr_file_ = dir.path / fmt::format("stderr-{}.txt", count_++);
    options.error_file = stderr_file_;
    auto started = platform::ChildProcess::start(options);
    if (!started) throw std::runtime_error(started.error());
    child_.emplace(std::move(*started));
  }

  platform::ChildProcess& child() { return *child_; }
  void send(std::string_view line) { ASSERT_TRUE(child_->input().write_all(std::string(line) + "\n")); }
  std::string line() {
    auto l = child_->read_line(kPatience);
    return l.value_or("<nothing>");
  }
  std::optional<std::string> maybe_line() { return child_->read_line(kPatience); }
  std::optional<int> exit_status() { return child_->wait(kPatience); }
  std::string errors() { return platform::read_file(stderr_file_).value_or(""); }

 private:
  static inline int count_ = 0;
  fs::path stderr_file_;
  std::optional<platform::ChildProcess> child_;
};

// The helper and a Steamworks library, copied into a folder of their own.
fs::path helper_beside(const TempDir& dir, std::string_view folder, const std::optional<fs::path>& library) {
  const auto bin = dir.path / folder;
  fs::create_directories(bin);
  fs::copy_file(TARNWICK_STEAM_PROGRAM, bin / "tarnwick-steam");
  if (library) fs::copy_file(*library, bin / "libsteam_api.so");
  return bin / "tarnwick-steam";
}

const std::string kInitFailedLine =
    R"({"ev":"error","code":"init_failed","message":"Tarnwick couldn't connect to Steam. Restart Steam, then try again."})";
const std::string kNotRunningLine =
    R"({"ev":"error","code":"steam_not_running","message":"Steam isn't running. Start Steam, then try again."})";

// The lines of the stand-in library's journal.
std::vector<std::string> journal_lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::size_t count_starting(const std::vector<std::string>& lines, std::string_view prefix) {
  return static_cast<std::size_t>(
      std::ranges::count_if(lines, [&](const std::string& l) { return l.starts_with(prefix); }));
}

TEST(Program, WithoutAScenarioValvesLibraryIsAskedAndFindsNoSteamClient) {
  TempDir dir;
  Helper helper(dir, "");
  // Valve's library gives a generic failure without the words "not running";
  // asked, it says that Steam doesn't run.
  EXPECT_EQ(helper.line(), kNotRunningLine);
  EXPECT_EQ(helper.maybe_line(), std::nullopt);  // it ends without reading a request
  EXPECT_EQ(helper.exit_status(), 0);
  // The library's own words: it looked for the client in this home.
  EXPECT_THAT(helper.errors(),
              HasSubstr(fmt::format("tarnwick-steam: Steam init failed: FailedGeneric(\"Failed to load module '{}'\")",
                                    (dir.path / ".steam/sdk64/steamclient.so").string())));
}

TEST(Program, TalksToTheSteamworksLibraryBesideIt) {
  TempDir dir;
  Helper helper(dir, "", {}, helper_beside(dir, "bin", fs::path(TARNWICK_STEAMWORKS_STANDIN)));
  EXPECT_EQ(helper.line(), R"({"ev":"ready"})");
  helper.send(R"({"op":"status","ids":[7]})");
  EXPECT_EQ(helper.line(),
            R"({"ev":"status","items":[{"id":7,"state":5,"folder":"/standin/workshop/7","size_on_disk":1000,"timestamp":1700000000}]})");
  helper.send(R"({"op":"quit"})");
  EXPECT_EQ(helper.maybe_line(), std::nullopt);
  EXPECT_EQ(helper.exit_status(), 0);
}

TEST(Program, StartUpWithoutAClientOrWithInterfacesMissingFromIt) {
  TempDir dir;
  const auto program = helper_beside(dir, "bin", fs::path(TARNWICK_STEAMWORKS_STANDIN));
  const struct {
    std::string settings;
    std::string want_line;
    std::string want_diag;
    std::size_t want_shutdowns;
  } cases[] = {
      {R"("start":"no_client")", kNotRunningLine,
       fmt::format("tarnwick-steam: Steam init failed: FailedGeneric(\"Failed to load module '{}'\")\n",
                   (dir.path / ".steam/sdk64/steamclient.so").string()),
       0},
      {R"("null_interfaces":["user"])", kInitFailedLine,
       "tarnwick-steam: Steam started but handed out no user interface\n", 1},
      {R"("null_interfaces":["apps"])", kInitFailedLine,
       "tarnwick-steam: Steam started but handed out no apps interface\n", 1},
      {R"("null_interfaces":["ugc"])", kInitFailedLine,
       "tarnwick-steam: Steam started but handed out no UGC interface\n", 1},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    const auto journal = dir.path / fmt::format("journal-{}.txt", n++);
    Helper helper(dir, "", {}, program,
                  {{"TARNWICK_STANDIN", fmt::format(R"({{{},"journal":"{}"}})", c.settings, journal.string())}});
    EXPECT_EQ(helper.line(), c.want_line);
    helper.child().input().close();  // a helper that got ready anyway ends too
    EXPECT_EQ(helper.maybe_line(), std::nullopt);
    EXPECT_EQ(helper.exit_status(), 0);
    EXPECT_EQ(helper.errors(), c.want_diag);
    const auto lines = journal_lines(journal);
    EXPECT_EQ(count_starting(lines, "SteamAPI_Shutdown"), c.want_shutdowns);
    // Nothing was asked through an interface that wasn't handed out.
    EXPECT_EQ(count_starting(lines, "fault"), 0u) << fmt::format("{}", fmt::join(lines, "\n"));
  }
}

TEST(Program, CallsSteamRefusesOutrightFailAtOnceAndEveryQueryIsReleased) {
  TempDir dir;
  const auto journal = dir.path / "journal.txt";
  Helper helper(dir, "", {}, helper_beside(dir, "bin", fs::path(TARNWICK_STEAMWORKS_STANDIN)),
                {{"TARNWICK_STANDIN",
                  fmt::format(R"({{"subscribed":false,"refuse":["subscribe","unsubscribe","send_query"],"journal":"{}"}})",
                              journal.string())}});
  EXPECT_EQ(helper.line(), R"({"ev":"ready"})");
  helper.send(R"({"op":"download","ids":[7,8]})");
  // Both items fail before the first progress: no wait for a subscription
  // answer that can't come.
  const std::string refused =
      "Steam couldn't subscribe to it. It may have been removed from the Workshop or made private.";
  EXPECT_EQ(helper.line(), fmt::format(R"({{"ev":"item_failed","id":7,"message":"{}"}})", refused));
  EXPECT_EQ(helper.line(), fmt::format(R"({{"ev":"item_failed","id":8,"message":"{}"}})", refused));
  EXPECT_EQ(helper.line(), R"({"ev":"progress","items":[{"id":7,"state":0},{"id":8,"state":0}]})");
  EXPECT_EQ(helper.line(), R"({"ev":"done","items":[{"id":7,"state":0},{"id":8,"state":0}],"failed":[7,8]})");
  helper.send(R"({"op":"unsubscribe","ids":[7,8]})");
  EXPECT_EQ(helper.line(), R"({"ev":"unsubscribing","id":7,"ok":false,"done":1,"total":2})");
  EXPECT_EQ(helper.line(), R"({"ev":"unsubscribing","id":8,"ok":false,"done":2,"total":2})");
  EXPECT_EQ(helper.line(), R"({"ev":"unsubscribed","ids":[],"failed":[7,8]})");
  helper.send(R"({"op":"quit"})");
  EXPECT_EQ(helper.maybe_line(), std::nullopt);
  EXPECT_EQ(helper.exit_status(), 0);

  // No "didn't answer" line: nothing was waited for.
  EXPECT_EQ(helper.errors(),
            "tarnwick-steam: Workshop details query failed: invalid call handle\n"
            "tarnwick-steam: subscribe_item(7) returned no call\n"
            "tarnwick-steam: subscribe_item(8) returned no call\n"
            "tarnwick-steam: Workshop details query failed: invalid call handle\n"
            "tarnwick-steam: unsubscribe_item(7) returned no call\n"
            "tarnwick-steam: unsubscribe_item(8) returned no call\n");
  const auto lines = journal_lines(journal);
  EXPECT_EQ(count_starting(lines, "fault"), 0u) << fmt::format("{}", fmt::join(lines, "\n"));
  EXPECT_EQ(count_starting(lines, "SteamAPI_ISteamUGC_SendQueryUGCRequest refused"), 2u);
  // Both queries were released, each once.
  EXPECT_EQ(count_starting(lines, "query 1 released"), 1u);
  EXPECT_EQ(count_starting(lines, "query 2 released"), 1u);
  EXPECT_EQ(count_starting(lines, "SteamAPI_Shutdown"), 1u);
}

TEST(Program, AMissingOrUnfitLibraryIsAStartUpFailureNamingIt) {
  TempDir dir;
  const fs::path real_library = fs::path(TARNWICK_STEAM_PROGRAM).parent_path() / "libsteam_api.so";
  const struct {
    std::string folder;
    std::optional<fs::path> library;
    std::string why;
  } cases[] = {
      {"alone", std::nullopt, "libsteam_api.so: cannot open shared object file"},
      {"older", fs::path(TARNWICK_STEAMWORKS_STANDIN_OLDER), "libsteam_api.so lacks SteamAPI_SteamUGC_v021"},
  };
  for (const auto& c : cases) {
    // A library on the search path is never taken instead.
    Helper helper(dir, "", {}, helper_beside(dir, c.folder, c.library),
                  {{"LD_LIBRARY_PATH", real_library.parent_path().string()}});
    EXPECT_EQ(helper.line(), kInitFailedLine) << c.folder;
    EXPECT_EQ(helper.exit_status(), 0);
    EXPECT_THAT(helper.errors(), HasSubstr("tarnwick-steam: Steam init failed: FailedGeneric(")) << c.folder;
    EXPECT_THAT(helper.errors(), HasSubstr((dir.path / c.folder).string())) << c.folder;
    EXPECT_THAT(helper.errors(), HasSubstr(c.why)) << c.folder;
  }
}

TEST(Program, BrokenScenarioIsReportedAndSteamCantBeReached) {
  TempDir dir;
  Helper helper(dir, R"({"items":[{"id":1,"titel":"typo"}]})");
  EXPECT_THAT(helper.line(), HasSubstr(R"("code":"init_failed")"));
  EXPECT_EQ(helper.exit_status(), 0);
  EXPECT_THAT(helper.errors(), HasSubstr("unknown key \"titel\""));
}

TEST(Program, ReadyStatusDownloadWithProgressThenQuitAndTheNextRunRemembers) {
  TempDir dir;
  const auto state = dir.path / "state.json";
  const std::string scenario = fmt::format(R"({{
    "time_scale": 20,
    "state_file": "{}",
    "items": [
      {{"id": 100, "title": "CF", "subscribed": true, "installed": true, "size_on_disk": 10,
        "timestamp": 1700000000, "folder": "/w/100"}},
      {{"id": 200, "title": "Trader", "download": {{"bytes": 4000, "takes_ms": 20000}}}}
    ]}})", state.string());
  {
    Helper helper(dir, scenario);
    EXPECT_EQ(helper.line(), R"({"ev":"ready"})");
    helper.send(R"({"op":"status","ids":[100,200]})");
    EXPECT_EQ(helper.line(),
              R"({"ev":"status","items":[{"id":100,"state":5,"folder":"/w/100","size_on_disk":10,"timestamp":1700000000},{"id":200,"state":0}]})");
    helper.send(R"({"op":"download","ids":[200]})");
    std::vector<Event> events;
    for (;;) {
      auto line = helper.maybe_line();
      ASSERT_TRUE(line) << "no done";
      auto event = read_event(*line);
      ASSERT_TRUE(event) << *line;
      events.push_back(*event);
      if (std::holds_alternative<events::Done>(*event)) break;
    }
    std::size_t progress = 0;
    bool saw_bytes = false;
    for (const auto& e : events) {
      if (const auto* p = std::get_if<events::Progress>(&e)) {
        ++progress;
        if (p->items.at(0).done.value_or(0) > 0) saw_bytes = true;
      }
    }
    EXPECT_GE(progress, 4u);
    EXPECT_TRUE(saw_bytes);
    const auto& done = std::get<events::Done>(events.back());
    EXPECT_TRUE(done.failed.empty());
    EXPECT_EQ(done.items.at(0).title, "Trader");
    EXPECT_TRUE(item_is_ready(done.items.at(0).state));
    helper.send(R"({"op":"quit"})");
    EXPECT_EQ(helper.maybe_line(), std::nullopt);
    EXPECT_EQ(helper.exit_status(), 0);
  }
  {
    Helper again(dir, scenario);
    EXPECT_EQ(again.line(), R"({"ev":"ready"})");
    again.send(R"({"op":"status","ids":[200]})");
    EXPECT_THAT(again.line(), HasSubstr(R"({"id":200,"state":5,)"));
    again.child().input().close();
    EXPECT_EQ(again.exit_status(), 0);
  }
}

TEST(Program, TestModePrintsItsPlanAndChangesNothing) {
  TempDir dir;
  const auto state = dir.path / "state.json";
  Helper helper(dir, fmt::format(R"({{"state_file":"{}"}})", state.string()), {"--dry-run"});
  EXPECT_EQ(helper.line(), R"({"ev":"ready"})");
  helper.send(R"({"op":"download","ids":[5,5,7]})");
  EXPECT_EQ(helper.line(),
            R"x({"ev":"dry_run","would":["subscribe 5 (only if not subscribed yet)","download 5 with high priority (only if missing or out of date)","subscribe 7 (only if not subscribed yet)","download 7 with high priority (only if missing or out of date)","poll progress until all are ready"]})x");
  helper.send(R"({"op":"unsubscribe","ids":[5]})");
  EXPECT_EQ(helper.line(), R"({"ev":"dry_run","would":["unsubscribe 5"]})");
  helper.send(R"({"op":"status","ids":[]})");
  EXPECT_EQ(helper.line(), R"({"ev":"rejected","message":"Tarnwick sent Steam a request it couldn't read."})");
  helper.child().input().close();
  EXPECT_EQ(helper.maybe_line(), std::nullopt);
  EXPECT_EQ(helper.exit_status(), 0);
  EXPECT_FALSE(fs::exists(state));
  EXPECT_EQ(helper.errors(), "tarnwick-steam: bad request: no Workshop ids\n");
}

TEST(Program, LineLimitIsSixtyFourKibibytesAfterTrimming) {
  TempDir dir;
  Helper helper(dir, "{}");
  EXPECT_EQ(helper.line(), R"({"ev":"ready"})");
  const std::string prefix = R"({"op":"cancel","pad":")";
  auto padded = [&](std::size_t size) { return prefix + std::string(size - prefix.size() - 2, 'a') + "\"}"; };
  helper.send("   " + padded(65536) + " \t\r");
  EXPECT_EQ(helper.line(), R"({"ev":"cancelled"})");
  helper.send(padded(65537));
  EXPECT_EQ(helper.line(), R"({"ev":"rejected","message":"Tarnwick sent Steam a request it couldn't read."})");
  helper.send("   ");
  helper.send(R"({"op":"quit"})");
  EXPECT_EQ(helper.maybe_line(), std::nullopt);
  EXPECT_EQ(helper.exit_status(), 0);
  EXPECT_EQ(helper.errors(), "tarnwick-steam: bad request: request too long\n");
}

TEST(Program, InvalidUtf8EndsTheInputQuietly) {
  TempDir dir;
  Helper helper(dir, "{}");
  EXPECT_EQ(helper.line(), R"({"ev":"ready"})");
  helper.send("{\"op\":\"cancel\"}\n\xFF");
  EXPECT_EQ(helper.line(), R"({"ev":"cancelled"})");
  // The helper has stopped reading; it may already have closed its input.
  (void)helper.child().input().write_all(R"({"op":"cancel"})" "\n");
  EXPECT_EQ(helper.maybe_line(), std::nullopt);
  EXPECT_EQ(helper.exit_status(), 0);
}

TEST(Program, SurvivesAReaderThatWentAway) {
  TempDir dir;
  Helper helper(dir, "{}");
  EXPECT_EQ(helper.line(), R"({"ev":"ready"})");
  helper.child().output().close();
  for (int i = 0; i < 5; ++i) helper.send(R"({"op":"status","ids":[1,2,3]})");
  helper.send(R"({"op":"quit"})");
  EXPECT_EQ(helper.exit_status(), 0);
}

}  // namespace
}  // namespace vestrel_steam
