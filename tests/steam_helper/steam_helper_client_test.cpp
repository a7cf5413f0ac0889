// The Steam helper client: starting the helper, reading its lines, the three
// job loops with their limits and cancellation, and ending the helper. Most
// cases run a scripted stand-in helper; the last ones the real tarnwick-steam
// against the simulated Steam.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "shell/events.hpp"
#include "steam/helper_jobs.hpp"
#include "steam/steam_helper.hpp"
#include "platform/tests/scratch_dir.hpp"
#include "testing/test_app.hpp"
#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/signals.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
namespace vs = vestrel_steam;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A helper that has said "#quiet" will say nothing more that matters. From
// then on the clock lets time pass at once, so that the loops' long limits
// are reached without waiting; until then it is the real clock.
constexpr std::string_view kQuiet = "#quiet";

const std::atomic<bool> kNeverStopped{false};

class QuietClock final : public HelperClock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now() + skipped(); }
  bool wait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::chrono::milliseconds limit,
            const std::function<bool()>& ready) const override {
    auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(limit);
    while (left.count() > 0 && !ready()) {
      const auto step = fast_ ? std::chrono::nanoseconds(1ms) : std::min(left, std::chrono::nanoseconds(10ms));
      const auto t0 = std::chrono::steady_clock::now();
      cv.wait_for(lock, std::min(step, left), ready);
      left -= std::chrono::steady_clock::now() - t0;
      if (fast_ && left.count() > 0 && !ready()) {
        skip(left);
        left = {};
      }
    }
    return ready();
  }
  void sleep(std::chrono::milliseconds d) const override {
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock lock(m);
    wait(cv, lock, d, [] { return false; });
  }
  void go_fast() { fast_ = true; }

 private:
  std::chrono::nanoseconds skipped() const { return std::chrono::nanoseconds(skipped_.load()); }
  void skip(std::chrono::nanoseconds d) const { skipped_ += d.count(); }
  std::atomic<bool> fast_{false};
  mutable std::atomic<std::int64_t> skipped_{0};
};

// One test's helper: the scripted stand-in (or the real program), a clock
// and the developer lines the client wrote.
class Rig {
 public:
  Rig() {
    platform::ignore_broken_pipe();  // as the application does at start
    setup.clock = &clock;
    setup.diag = [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      diags_.emplace_back(line);
      if (line.find(kQuiet) != std::string_view::npos) clock.go_fast();
    };
    setup.locate = [] { return std::optional<fs::path>(FAKE_STEAM_HELPER); };
    // Not whatever Steam the machine running the tests has.
    setup.dayz_steam = [] { return std::optional<DayzSteam>(); };
    platform::set_env("TARNWICK_FAKE_HELPER_LOG", log_file().string());
  }

  // The job's stop, set once the stand-in says `word` (a line the client
  // can't read and reports): the request is out by then.
  std::atomic<bool>& stop_when_said(std::string word) {
    const auto diag = setup.diag;
    setup.diag = [this, diag, word = std::move(word)](std::string_view line) {
      diag(line);
      if (line.find(word) != std::string_view::npos) stop = true;
    };
    return stop;
  }

  void script(std::string_view steps) {
    const auto file = dir.path / "script.txt";
    EXPECT_TRUE(platform::write_file_atomic(file, steps));
    platform::set_env("TARNWICK_FAKE_HELPER_SCRIPT", file.string());
  }
  void use_real_helper(std::string_view scenario) {
    setup.locate = [] { return std::optional<fs::path>(TARNWICK_STEAM_PROGRAM); };
    const auto file = dir.path / "scenario.json";
    EXPECT_TRUE(platform::write_file_atomic(file, scenario));
    platform::set_env("TARNWICK_STEAM_SIM", file.string());
  }

  fs::path log_file() const { return dir.path / "helper.log"; }
  // The lines the stand-in read, after its three opening lines.
  std::vector<std::string> requests() const {
    auto all = lines();
    return all.size() > 3 ? std::vector<std::string>(all.begin() + 3, all.end()) : std::vector<std::string>{};
  }
  std::string opening(std::string_view what) const {
    for (const auto& l : lines())
      if (l.starts_with(what)) return l;
    return "";
  }
  // Whether the stand-in's process is still there (a zombie counts).
  bool helper_alive() const {
    auto pid = opening("pid: ").substr(5);
    return !pid.empty() && fs::exists("/proc/" + pid);
  }
  std::vector<std::string> diags() {
    std::lock_guard lock(mutex_);
    return diags_;
  }
  std::vector<std::pair<std::string, std::string>> events(std::string_view name) {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& e : app.shell.events())
      if (e.first == name) out.push_back(e);
    return out;
  }

  platform::testing::ScratchDir dir;
  std::atomic<bool> stop{false};
  QuietClock clock;
  HelperSetup setup;
  testing::TestApp app;

 private:
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    auto text = platform::read_file(log_file()).value_or("");
    for (std::size_t start = 0; start < text.size();) {
      auto nl = text.find('\n', start);
      out.push_back(text.substr(start, nl - start));
      start = nl == std::string::npos ? text.size() : nl + 1;
    }
    return out;
  }
  std::mutex mutex_;
  std::vector<std::string> diags_;
};

const std::string kReady = R"(say {"ev":"ready"})";
constexpr std::string_view kQuit = R"({"op":"quit"})";
constexpr std::string_view kCancel = R"({"op":"cancel"})";

// ---------------------------------------------------------------- finding and starting

TEST(HelperPath, IsTheRegularFileBesideTheProgram) {
  platform::testing::ScratchDir dir;
  EXPECT_EQ(helper_path_in(dir.path), std::nullopt);
  fs::create_directory(dir.path / "tarnwick-steam");  // a folder of that name is no program
  EXPECT_EQ(helper_path_in(dir.path), std::nullopt);
  fs::remove(dir.path / "tarnwick-steam");
  ASSERT_TRUE(platform::write_file_atomic(dir.path / "tarnwick-steam", "x"));
  EXPECT_EQ(helper_path_in(dir.path), dir.path / "tarnwick-steam");
  // This test program is built into the same folder as the real helper.
  EXPECT_EQ(helper_path(), fs::path(TARNWICK_STEAM_PROGRAM));
}

TEST(SpawnHelper, AMissingOrUnrunnableHelperIsReportedWithoutWaiting) {
  Rig rig;
  rig.setup.locate = [] { return std::optional<fs::path>(); };
  EXPECT_EQ(SteamHelper::spawn(false, rig.setup).error(), kHelperMissing);

  const auto not_a_program = rig.dir.path / "tarnwick-steam";
  ASSERT_TRUE(platform::write_file_atomic(not_a_program, "not a program"));
  rig.setup.locate = [=] { return std::optional<fs::path>(not_a_program); };
  EXPECT_EQ(SteamHelper::spawn(false, rig.setup).error(),
            std::string(kHelperStopped) + " The system said: Permission denied");
  EXPECT_THAT(rig.diags(), ElementsAre("couldn't start the Steam helper: Permission denied"));
}

// When only the Flatpak Steam can do the job, each job answers at once what
// the player can do instead; no helper is looked for or started.
TEST(HelperJobs, ThroughAFlatpakSteamEachJobAnswersAtOnceWithoutAHelper) {
  Rig rig;
  int located = 0;
  rig.setup.locate = [&located] {
    ++located;
    return std::optional<fs::path>(FAKE_STEAM_HELPER);
  };
  rig.setup.dayz_steam = [] { return std::optional(DayzSteam{SteamKind::kFlatpak, false}); };
  std::atomic<bool> cancel{false};
  EXPECT_EQ(download_with_progress({1, 2}, {}, false, cancel, rig.app.app, events::kJoinProgress, rig.setup),
            std::unexpected(std::string(kFlatpakNoDownload)));
  EXPECT_EQ(unsubscribe_with_progress({1}, cancel, rig.app.app, rig.setup),
            std::unexpected(std::string(kFlatpakNoRemoval)));
  EXPECT_EQ(query_item_status({1}, kNeverStopped, rig.setup), std::unexpected(std::string(kFlatpakNoStatus)));
  EXPECT_EQ(located, 0);
  EXPECT_FALSE(fs::exists(rig.log_file()));  // the stand-in never ran
}

// What each job's refusal advises: DayZ in a library of the native Steam's,
// or, where that Steam lists DayZ's library already, that Steam running.
TEST(HelperRefusal, TheAdviceFitsWhereDayzIs) {
  const DayzSteam own{SteamKind::kFlatpak, false}, shared{SteamKind::kFlatpak, true};
  const struct {
    vs::Op op;
    DayzSteam dayz;
    std::string want;
  } cases[] = {
      {vs::Op::Download, own,
       "Tarnwick can't download mods through the Flatpak Steam. Subscribe to them on their Workshop pages in the "
       "Flatpak Steam, then try again, or install DayZ in the library of the Steam from your distribution's "
       "packages."},
      {vs::Op::Unsubscribe, own,
       "Tarnwick can't remove mods through the Flatpak Steam. Unsubscribe from them on their Workshop pages in the "
       "Flatpak Steam, or install DayZ in the library of the Steam from your distribution's packages."},
      {vs::Op::Status, own,
       "Tarnwick can't ask the Flatpak Steam about mods. See to them on their Workshop pages in the Flatpak Steam, "
       "or install DayZ in the library of the Steam from your distribution's packages."},
      {vs::Op::Download, shared,
       "Tarnwick can't download mods through the Flatpak Steam. Subscribe to them on their Workshop pages in the "
       "Flatpak Steam, then try again, or start the Steam from your distribution's packages, whose library "
       "already holds DayZ."},
      {vs::Op::Unsubscribe, shared,
       "Tarnwick can't remove mods through the Flatpak Steam. Unsubscribe from them on their Workshop pages in the "
       "Flatpak Steam, or start the Steam from your distribution's packages, whose library already holds DayZ."},
      {vs::Op::Status, shared,
       "Tarnwick can't ask the Flatpak Steam about mods. See to them on their Workshop pages in the Flatpak Steam, "
       "or start the Steam from your distribution's packages, whose library already holds DayZ."},
  };
  for (const auto& c : cases) EXPECT_EQ(helper_refusal(c.op, c.dayz), c.want) << c.want;
  Rig rig;
  rig.setup.dayz_steam = [] { return std::optional(DayzSteam{SteamKind::kFlatpak, true}); };
  std::atomic<bool> cancel{false};
  EXPECT_EQ(unsubscribe_with_progress({1}, cancel, rig.app.app, rig.setup),
            std::unexpected(helper_refusal(vs::Op::Unsubscribe, shared)));
}

TEST(SpawnHelper, AJunkFirstLineIsSkippedAndReportedCutTo200Characters) {
  Rig rig;
  const std::string junk(250, 'j');
  rig.script("say " + junk + "\n" + kReady + "\nawait status\n" +
             R"(say {"ev":"status","items":[{"id":5,"state":5}]})" "\n");
  // A descriptor this process holds without close-on-exec is not the helper's.
  std::FILE* held = std::fopen("/dev/null", "r");
  auto items = query_item_status({5}, kNeverStopped, rig.setup);
  std::fclose(held);
  ASSERT_TRUE(items) << items.error();
  EXPECT_EQ(*items, (std::vector<vs::ItemInfo>{{.id = 5, .state = 5}}));
  auto diags = rig.diags();
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_THAT(diags[0], ::testing::StartsWith("unreadable helper line ("));
  EXPECT_THAT(diags[0], ::testing::EndsWith("): " + junk.substr(0, 200)));
  EXPECT_EQ(rig.opening("args:"), "args:");
  EXPECT_EQ(rig.opening("fds:"), "fds: 0 1 2");
  EXPECT_THAT(rig.requests(), ElementsAre(R"({"op":"status","ids":[5]})", kQuit));
}

TEST(SpawnHelper, TheFirstEventDecides) {
  struct Case {
    std::string script;
    std::string error;
    std::string diag;  // empty: none
  };
  const Case cases[] = {
      // Ended before a word: at once, not after the 30 s.
      {"exit 0\n", std::string(kHelperStopped), ""},
      {R"(say {"ev":"error","code":"not_owned","message":"This Steam account doesn't own DayZ."})" "\n",
       "This Steam account doesn't own DayZ.", ""},
      {R"(say {"ev":"cancelled"})" "\n", std::string(kHelperStopped),
       R"(unexpected first helper event: Cancelled {"ev":"cancelled"})"},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.script(c.script);
    auto helper = SteamHelper::spawn(false, rig.setup);
    ASSERT_FALSE(helper) << c.script;
    EXPECT_EQ(helper.error(), c.error);
    if (c.diag.empty()) EXPECT_TRUE(rig.diags().empty()) << c.script;
    else EXPECT_THAT(rig.diags(), ElementsAre(c.diag));
  }
}

TEST(SpawnHelper, AHelperThatNeverAnswersIsKilledAfterThirtySeconds) {
  Rig rig;
  rig.script(std::string("say ") + std::string(kQuiet) + "\nhang\n");
  const auto t0 = rig.clock.now();
  EXPECT_EQ(SteamHelper::spawn(false, rig.setup).error(), kHelperNoAnswer);
  EXPECT_GE(rig.clock.now() - t0, 30s);
  EXPECT_FALSE(rig.helper_alive());
}

TEST(SpawnHelper, ShutdownKillsAHelperThatIgnoresQuitAfterTenSeconds) {
  Rig rig;
  rig.script(kReady + "\nsay " + std::string(kQuiet) + "\nhang\n");
  auto helper = SteamHelper::spawn(false, rig.setup);
  ASSERT_TRUE(helper) << helper.error();
  const auto t0 = rig.clock.now();
  helper->shutdown();
  EXPECT_GE(rig.clock.now() - t0, 10s);
  EXPECT_FALSE(rig.helper_alive());
  EXPECT_THAT(rig.requests(), ElementsAre(kQuit));
  EXPECT_EQ(helper->send(vs::Request{vs::Op::Cancel, {}}).error(), kHelperInputClosed);
}

TEST(SpawnHelper, ShutdownOfAWellBehavedHelperEndsItByQuit) {
  Rig rig;
  rig.script(kReady + "\n");
  auto helper = SteamHelper::spawn(true, rig.setup);
  ASSERT_TRUE(helper) << helper.error();
  const auto t0 = rig.clock.now();
  helper->shutdown();
  EXPECT_LT(rig.clock.now() - t0, 10s);
  EXPECT_EQ(rig.opening("args:"), "args: --dry-run");
  EXPECT_THAT(rig.requests(), ElementsAre(kQuit));
}

// ---------------------------------------------------------------- status

TEST(QueryItemStatus, ARefusedRequestWaitsTheFullTwentySeconds) {
  Rig rig;
  rig.script(kReady + "\nawait status\n" + R"(say {"ev":"rejected","message":"no"})" "\nsay " +
             std::string(kQuiet) + "\n");
  const auto t0 = rig.clock.now();
  EXPECT_EQ(query_item_status({7}, kNeverStopped, rig.setup).error(), kHelperNoAnswer);
  EXPECT_GE(rig.clock.now() - t0, 20s);
  EXPECT_THAT(rig.requests(), ElementsAre(R"({"op":"status","ids":[7]})", kQuit));
}

// Freeing space is a Steam job the cancel stops too: its status query ends at
// its next look, the helper ended, rather than wait out its 20 seconds.
TEST(QueryItemStatus, ACancelEndsItAtOnce) {
  Rig rig;
  rig.script(kReady + "\nawait status\nsay " + std::string(kQuiet) + "\n");
  EXPECT_EQ(query_item_status({7}, rig.stop_when_said(std::string(kQuiet)), rig.setup).error(), kStatusStopped);
  EXPECT_THAT(rig.requests(), ElementsAre(R"({"op":"status","ids":[7]})", kQuit));
}

// A Steam client that is starting or updating can keep the helper from
// answering for up to half a minute: a job stopped meanwhile (the player's
// Stop, or the page that asked for it gone) ends the helper then and answers
// as stopped, asking nothing of Steam.
TEST(HelperJobs, AStopWhileTheHelperStartsEndsItThenWithoutARequest) {
  struct Case {
    std::string_view job;
    std::function<std::string(Rig&, const std::atomic<bool>&)> run;  // the job's answer, in words
    std::string want;
  };
  const std::vector<Case> cases = {
      {"status", [](Rig& rig, const std::atomic<bool>& stop) {
         auto r = query_item_status({7}, stop, rig.setup);
         return r ? std::string("items") : r.error();
       }, std::string(kStatusStopped)},
      {"download", [](Rig& rig, const std::atomic<bool>& stop) {
         auto r = download_with_progress({7}, {}, false, stop, rig.app.app, events::kJoinProgress, rig.setup);
         return !r ? r.error() : r->cancelled && !r->ok && r->failed.empty() ? "cancelled" : "other";
       }, "cancelled"},
      {"unsubscribe", [](Rig& rig, const std::atomic<bool>& stop) {
         auto r = unsubscribe_with_progress({7, 8}, stop, rig.app.app, rig.setup);
         return !r ? r.error()
                   : r->ok_ids.empty() && r->failed_ids.empty() && r->skipped_ids == std::vector<std::uint64_t>{7, 8}
                       ? "all skipped"
                       : "other";
       }, "all skipped"},
  };
  for (const auto& c : cases) {
    Rig rig;
    // Up, but neither ready nor failed: a line it can't read, then nothing.
    rig.script("say starting\nhang\n");
    const auto& stop = rig.stop_when_said("starting");
    const auto t0 = rig.clock.now();
    EXPECT_EQ(c.run(rig, stop), c.want) << c.job;
    EXPECT_LT(rig.clock.now() - t0, 30s) << c.job;
    EXPECT_FALSE(rig.helper_alive()) << c.job;
    EXPECT_TRUE(rig.requests().empty()) << c.job;
  }
}

TEST(QueryItemStatus, AnErrorEventIsTheJobsErrorAndAnEarlyEndTheStoppedMessage) {
  Rig rig;
  rig.script(kReady + "\nawait status\n" + R"(say {"ev":"error","code":"init_failed","message":"broken"})" "\n");
  EXPECT_EQ(query_item_status({7}, kNeverStopped, rig.setup).error(), "broken");
  rig.script(kReady + "\nawait status\nexit 0\n");
  EXPECT_EQ(query_item_status({7}, kNeverStopped, rig.setup).error(), kHelperStopped);
}

// ---------------------------------------------------------------- download

TEST(DownloadWithProgress, ForwardsProgressKeepsTheFirstFailureAndEndsOnDone) {
  Rig rig;
  rig.script(kReady + "\nawait download\n" +
             R"(say {"ev":"progress","items":[{"id":5,"state":17,"done":10,"total":100}]})" "\n"
             R"(say {"ev":"item_failed","id":5,"message":"first"})" "\n"
             R"(say {"ev":"item_failed","id":5,"message":"second"})" "\n"
             R"(say {"ev":"done","items":[{"id":6,"state":5,"title":"Six"},{"id":5,"state":1}],"failed":[5,7]})" "\n");
  std::atomic<bool> cancel{false};
  auto r = download_with_progress({5, 6, 7}, {}, false, cancel, rig.app.app, events::kModsProgress, rig.setup);
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->ok);
  EXPECT_FALSE(r->cancelled);
  EXPECT_EQ(r->failed, (std::vector<FailedItem>{{5, "first"}, {7, std::string(kItemNotReady)}}));
  EXPECT_EQ(r->titles, (std::vector<std::pair<std::uint64_t, std::string>>{{6, "Six"}}));
  EXPECT_EQ(to_json(*r).dump(),
            R"({"ok":false,"cancelled":false,"failed":[{"id":5,"message":"first"},{"id":7,"message":"Steam couldn't get it ready."}],"dryRun":[]})");
  EXPECT_THAT(rig.events("mods-progress"),
              ElementsAre(std::pair<std::string, std::string>(
                  "mods-progress", R"({"items":[{"id":5,"state":17,"done":10,"total":100}]})")));
  EXPECT_TRUE(rig.events("join-progress").empty());
  EXPECT_THAT(rig.requests(), ElementsAre(R"({"op":"download","ids":[5,6,7]})", kQuit));
}

TEST(DownloadWithProgress, ACancelIsSentOnceAndAnAnswerEndsTheJobAsCancelled) {
  Rig rig;
  rig.script(kReady + "\nawait download\nsay going\nawait cancel\n" + R"(say {"ev":"cancelled"})" "\n");
  auto& cancel = rig.stop_when_said("going");
  auto r = download_with_progress({5}, {}, false, cancel, rig.app.app, events::kJoinProgress, rig.setup);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->cancelled);
  EXPECT_FALSE(r->ok);
  EXPECT_THAT(rig.requests(), ElementsAre(R"({"op":"download","ids":[5]})", kCancel, kQuit));
}

TEST(DownloadWithProgress, ACancelWithoutAnswerEndsTheJobAfterFiveSeconds) {
  Rig rig;
  rig.script(kReady + "\nawait download\nsay going\nawait cancel\nsay " + std::string(kQuiet) + "\n");
  auto& cancel = rig.stop_when_said("going");
  const auto t0 = rig.clock.now();
  auto r = download_with_progress({5}, {}, false, cancel, rig.app.app, events::kJoinProgress, rig.setup);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->cancelled);
  EXPECT_FALSE(r->ok);
  EXPECT_GT(rig.clock.now() - t0, 5s);
  // Exactly one cancel, then the helper was ended by shutdown.
  EXPECT_THAT(rig.requests(), ElementsAre(R"({"op":"download","ids":[5]})", kCancel, kQuit));
}

TEST(DownloadWithProgress, OtherEndings) {
  struct Case {
    std::string answer;  // what the helper says after the request
    std::string error;   // empty: a result
    std::string diag;
  };
  const Case cases[] = {
      {R"(say {"ev":"rejected","message":"bad ids"})", std::string(kHelperStopped),
       "the Steam helper refused a request: bad ids"},
      {R"(say {"ev":"error","code":"not_logged_on","message":"Sign in."})", "Sign in.", ""},
      {"exit 0", std::string(kHelperStopped), ""},
      {R"(say {"ev":"dry_run","would":["subscribe 5"]})", "", ""},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.script(kReady + "\nawait download\n" + c.answer + "\n");
    std::atomic<bool> cancel{false};
    auto r = download_with_progress({5}, {}, false, cancel, rig.app.app, events::kJoinProgress, rig.setup);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_TRUE(r->ok);
      EXPECT_EQ(r->dry_run, std::vector<std::string>{"subscribe 5"});
    } else {
      ASSERT_FALSE(r) << c.answer;
      EXPECT_EQ(r.error(), c.error);
    }
    if (c.diag.empty()) EXPECT_TRUE(rig.diags().empty()) << c.answer;
    else EXPECT_THAT(rig.diags(), ElementsAre(c.diag));
  }
}

// ---------------------------------------------------------------- unsubscribe

std::string unsubscribing(std::uint64_t id, bool ok, int done, int total) {
  return fmt::format(R"(say {{"ev":"unsubscribing","id":{},"ok":{},"done":{},"total":{}}})", id, ok, done, total);
}

TEST(UnsubscribeWithProgress, AHelperThatDiesPartWayGivesWhatWasRecorded) {
  struct Case {
    bool cancel;
    vs::RemovalLists want;
  };
  const Case cases[] = {
      {false, {{1}, {2, 3, 4, 5}, {}}},
      {true, {{1}, {2}, {3, 4, 5}}},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.script(kReady + "\nawait unsubscribe\n" + (c.cancel ? "say going\nawait cancel\n" : "") +
               unsubscribing(1, true, 1, 5) + "\n" + unsubscribing(2, false, 2, 5) + "\nexit 0\n");
    auto r = unsubscribe_with_progress({1, 2, 3, 4, 5}, rig.stop_when_said("going"), rig.app.app, rig.setup);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, c.want) << c.cancel;
    EXPECT_THAT(rig.events("mods-remove-progress"),
                ElementsAre(std::pair<std::string, std::string>("mods-remove-progress",
                                                                R"({"id":1,"ok":true,"done":1,"total":5})"),
                            std::pair<std::string, std::string>("mods-remove-progress",
                                                                R"({"id":2,"ok":false,"done":2,"total":5})")));
  }
}

TEST(UnsubscribeWithProgress, ReportsOfIdsNotAskedForCountForNothing) {
  Rig rig;
  rig.script(kReady + "\nawait unsubscribe\n" + unsubscribing(1, true, 1, 3) + "\n" +
             unsubscribing(999, true, 2, 3) + "\nsay " + std::string(kQuiet) + "\n");
  std::atomic<bool> cancel{false};
  auto r = unsubscribe_with_progress({1, 2, 3}, cancel, rig.app.app, rig.setup);
  ASSERT_TRUE(r) << r.error();
  // 45 s without a counted report: what was recorded, the rest failed.
  EXPECT_EQ(*r, (vs::RemovalLists{{1}, {2, 3}, {}}));
  EXPECT_EQ(rig.events("mods-remove-progress").size(), 1u);
  EXPECT_THAT(rig.requests(), ElementsAre(R"({"op":"unsubscribe","ids":[1,2,3]})", kQuit));
}

TEST(UnsubscribeWithProgress, SilenceWithNothingRecordedIsTheNoAnswerMessage) {
  Rig rig;
  rig.script(kReady + "\nawait unsubscribe\nsay " + std::string(kQuiet) + "\n");
  std::atomic<bool> cancel{false};
  const auto t0 = rig.clock.now();
  EXPECT_EQ(unsubscribe_with_progress({1}, cancel, rig.app.app, rig.setup).error(), kHelperNoAnswer);
  EXPECT_GE(rig.clock.now() - t0, 45s);
}

TEST(UnsubscribeWithProgress, TheFinalEventClosesTheTally) {
  struct Case {
    std::string final_event;
    vs::RemovalLists want;
  };
  const Case cases[] = {
      // Ids the helper never named count as failed...
      {R"(say {"ev":"unsubscribed","ids":[1],"failed":[2],"skipped":[]})", {{1}, {2, 3}, {}}},
      // ...or as skipped when the helper skipped any.
      {R"(say {"ev":"unsubscribed","ids":[1],"failed":[],"skipped":[3]})", {{1}, {}, {2, 3}}},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.script(kReady + "\nawait unsubscribe\n" + unsubscribing(1, true, 1, 3) + "\n" + c.final_event + "\n");
    std::atomic<bool> cancel{false};
    auto r = unsubscribe_with_progress({1, 2, 3}, cancel, rig.app.app, rig.setup);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, c.want) << c.final_event;
  }
}

// ---------------------------------------------------------------- the real helper

constexpr std::string_view kScenario = R"({
  "time_scale": 50,
  "items": [
    {"id": 100, "title": "Installed", "subscribed": true, "installed": true, "size_on_disk": 5000, "timestamp": 1700000000},
    {"id": 200, "title": "Fresh", "download": {"bytes": 8000000, "takes_ms": 3000}},
    {"id": 300, "title": "Refused", "subscribe": {"result": 15}}
  ]
})";

TEST(RealHelper, StatusDownloadAndUnsubscribeAgainstTheSimulatedSteam) {
  Rig rig;
  rig.use_real_helper(kScenario);
  rig.setup.clock = &real_helper_clock();

  auto items = query_item_status({100, 200}, kNeverStopped, rig.setup);
  ASSERT_TRUE(items) << items.error();
  ASSERT_EQ(items->size(), 2u);
  EXPECT_TRUE(vs::item_is_ready((*items)[0].state));
  EXPECT_FALSE(vs::item_is_ready((*items)[1].state));

  std::atomic<bool> cancel{false};
  auto r = download_with_progress({200, 300}, {}, false, cancel, rig.app.app, events::kJoinProgress, rig.setup);
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->ok);
  ASSERT_EQ(r->failed.size(), 1u);
  EXPECT_EQ(r->failed[0].id, 300u);
  EXPECT_THAT(r->failed[0].message, HasSubstr("access denied"));
  EXPECT_THAT(r->titles, ::testing::Contains(std::pair<std::uint64_t, std::string>(200, "Fresh")));
  auto progress = rig.events("join-progress");
  ASSERT_FALSE(progress.empty());
  EXPECT_THAT(progress.back().second, HasSubstr(R"({"items":[{"id":200,)"));

  auto removed = unsubscribe_with_progress({100}, cancel, rig.app.app, rig.setup);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, (vs::RemovalLists{{100}, {}, {}}));
  EXPECT_THAT(rig.events("mods-remove-progress"),
              ElementsAre(std::pair<std::string, std::string>("mods-remove-progress",
                                                              R"({"id":100,"ok":true,"done":1,"total":1})")));
  EXPECT_TRUE(rig.diags().empty());
}

TEST(RealHelper, TestModeAnswersWithThePlanAndACancelStopsADownload) {
  Rig rig;
  rig.use_real_helper(kScenario);
  rig.setup.clock = &real_helper_clock();
  std::atomic<bool> cancel{false};
  auto plan = download_with_progress({200, 200, 100}, {}, true, cancel, rig.app.app, events::kJoinProgress, rig.setup);
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_TRUE(plan->ok);
  EXPECT_EQ(plan->dry_run, vs::dry_run_plan(vs::Request{vs::Op::Download, {200, 100}}));

  cancel = true;
  auto stopped = download_with_progress({200}, {}, false, cancel, rig.app.app, events::kJoinProgress, rig.setup);
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_TRUE(stopped->cancelled);
  EXPECT_FALSE(stopped->ok);
}

TEST(RealHelper, WithoutSteamTheHelpersOwnErrorIsTheAnswer) {
  // The second is how Valve's library fails where there is no client to load.
  for (const char* scenario : {R"({"steam": "not_running"})", R"({"steam": "no_client"})"}) {
    Rig rig;
    rig.use_real_helper(scenario);
    rig.setup.clock = &real_helper_clock();
    EXPECT_EQ(query_item_status({1}, kNeverStopped, rig.setup).error(), "Steam isn't running. Start Steam, then try again.")
        << scenario;
  }
}

}  // namespace
}  // namespace tarnwick
