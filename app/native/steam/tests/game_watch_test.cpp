#include "steam/game_watch.hpp"

#include <gtest/gtest.h>

#include <map>

#include "shell/system_words.hpp"

namespace {

using platform::KillOutcome;
using platform::ProcessEntry;

constexpr std::uint32_t kPlayer = 1000;
constexpr std::uint32_t kOtherUser = 1001;

TEST(DayzProcessName, ExactNamesIgnoringAsciiCase) {
  for (auto name : {"DayZ_x64.exe", "DayZ_BE.exe", "DAYZ.EXE", "dayz.exe", "dAyZ_X64.ExE"})
    EXPECT_TRUE(tarnwick::is_dayz_process_name(name)) << name;
  for (auto name : {"dayz_x64.exe.old", "mydayz.exe", "DayZ_x64", "DayZ", "dayz_x64.exe ", "",
                    "DayZLauncher.exe"})
    EXPECT_FALSE(tarnwick::is_dayz_process_name(name)) << name;
}

// Only the player's own game counts: another user's on the same machine is
// not one the player could close or would be joining with.
TEST(DayzRunning, OnlyTheGameOfTheUserAsked) {
  const struct {
    const char* what;
    std::vector<ProcessEntry> processes;
    std::optional<std::uint32_t> user;
    bool running;
  } cases[] = {
      {"the player's DayZ", {{7, "DayZ_x64.exe", kPlayer}}, kPlayer, true},
      {"another user's DayZ", {{7, "DayZ_x64.exe", kOtherUser}}, kPlayer, false},
      {"another user's beside the player's",
       {{7, "DayZ_x64.exe", kOtherUser}, {8, "DayZ_BE.exe", kPlayer}},
       kPlayer,
       true},
      {"a DayZ whose user the system didn't say", {{7, "DayZ_x64.exe", std::nullopt}}, kPlayer, false},
      {"the player's other program", {{7, "steam", kPlayer}}, kPlayer, false},
      {"no user known for the player", {{7, "DayZ_x64.exe", kPlayer}}, std::nullopt, false},
      {"root's DayZ for root", {{7, "DayZ_x64.exe", 0u}}, 0u, true},
  };
  for (const auto& c : cases) EXPECT_EQ(tarnwick::dayz_running(c.processes, c.user), c.running) << c.what;
}

// The watch driven by hand: a settable process answer, a window answer, and a
// record of emitted events and sleeps.
struct WatchRig {
  std::atomic<bool> game_running{false}, window_minimised{false};
  bool dayz = false;
  std::optional<bool> minimised = false;
  int dayz_checks = 0;
  std::vector<bool> events;
  tarnwick::GameWatch watch{{game_running, window_minimised},
                            {[this] {
                               ++dayz_checks;
                               return dayz;
                             },
                             [this] { return minimised; },
                             [this](bool running) { events.push_back(running); },
                             [](std::chrono::milliseconds) {}}};
  void ticks(int n) {
    for (int i = 0; i < n; ++i) watch.tick();
  }
};

TEST(GameWatch, ChecksDayzOnTheFirstAndEveryFifthPass) {
  WatchRig rig;
  rig.ticks(11);
  EXPECT_EQ(rig.dayz_checks, 3);  // passes 0, 5 and 10
  EXPECT_TRUE(rig.events.empty());  // nothing to say while DayZ is not running
}

TEST(GameWatch, ReportsAGameAlreadyRunningAtStartOnce) {
  WatchRig rig;
  rig.dayz = true;
  rig.ticks(1);
  EXPECT_TRUE(rig.game_running);
  EXPECT_EQ(rig.events, std::vector<bool>{true});
  rig.ticks(10);
  EXPECT_EQ(rig.events, std::vector<bool>{true});
}

TEST(GameWatch, StartAndStopEachGiveOneEventAtTheNextCheck) {
  WatchRig rig;
  rig.ticks(1);
  rig.dayz = true;
  rig.ticks(4);
  EXPECT_TRUE(rig.events.empty());  // not checked again until the fifth pass
  rig.ticks(1);
  EXPECT_EQ(rig.events, std::vector<bool>{true});
  rig.dayz = false;
  rig.ticks(5);
  EXPECT_EQ(rig.events, (std::vector<bool>{true, false}));
  EXPECT_FALSE(rig.game_running);
}

TEST(GameWatch, AGameStartedAgainSoonAfterACloseIsStillReported) {
  WatchRig rig;
  rig.dayz = true;
  rig.ticks(1);
  // close_game ends the game and clears the shared flag; the player starts
  // DayZ again before the watch's next check.
  auto closed = tarnwick::finish_close_game(1u, rig.game_running,
                                            [&](bool r) { rig.events.push_back(r); });
  ASSERT_TRUE(closed);
  EXPECT_FALSE(rig.game_running);
  rig.ticks(5);
  EXPECT_TRUE(rig.game_running);  // live queries pause again
  EXPECT_EQ(rig.events, (std::vector<bool>{true, false, true}));
}

TEST(GameWatch, NoSecondFalseAfterAClose) {
  WatchRig rig;
  rig.dayz = true;
  rig.ticks(1);
  rig.dayz = false;
  ASSERT_TRUE(tarnwick::finish_close_game(1u, rig.game_running, [&](bool r) { rig.events.push_back(r); }));
  rig.ticks(10);
  EXPECT_EQ(rig.events, (std::vector<bool>{true, false}));
}

TEST(GameWatch, MinimisedFlagFollowsTheWindowEveryPass) {
  WatchRig rig;
  rig.minimised = true;
  rig.ticks(1);
  EXPECT_TRUE(rig.window_minimised);
  rig.minimised = std::nullopt;  // no window "main", or the question failed
  rig.ticks(1);
  EXPECT_FALSE(rig.window_minimised);
  rig.minimised = true;
  rig.ticks(1);
  EXPECT_TRUE(rig.window_minimised);
  rig.minimised = false;
  rig.ticks(1);
  EXPECT_FALSE(rig.window_minimised);
}

// A fake system for closing: processes that die when killed (after `linger`
// more list reads), refuse, or are reused.
struct CloseRig {
  struct Proc {
    std::string name;
    KillOutcome on_kill = KillOutcome::kKilled;
    int linger = 0;  // list reads before a killed process disappears
    bool killed = false;
    std::uint32_t uid = kPlayer;
  };
  std::map<std::uint32_t, Proc> procs;
  int list_reads = 0;
  std::vector<std::uint32_t> kill_calls;
  std::chrono::milliseconds slept{0};
  int sleeps = 0;

  tarnwick::CloseHooks hooks() {
    return {[this] {
              ++list_reads;
              std::vector<ProcessEntry> out;
              for (auto& [pid, p] : procs) {
                if (p.killed && p.linger-- <= 0) continue;
                out.push_back({pid, p.name, p.uid});
              }
              return out;
            },
            [this](std::uint32_t pid) {
              kill_calls.push_back(pid);
              auto& p = procs.at(pid);
              if (p.on_kill == KillOutcome::kKilled) p.killed = true;
              return p.on_kill;
            },
            [this](std::chrono::milliseconds d) {
              slept += d;
              ++sleeps;
            },
            kPlayer};
  }
};

TEST(CloseDayz, NoGameMeansOneCheckNoSleepAndZero) {
  CloseRig rig;
  rig.procs[10] = {"steam"};
  EXPECT_EQ(tarnwick::close_dayz(rig.hooks()), 0u);
  EXPECT_TRUE(rig.kill_calls.empty());
  EXPECT_EQ(rig.sleeps, 0);
}

TEST(CloseDayz, EndsEveryDayzProcessAndCountsThem) {
  CloseRig rig;
  rig.procs[10] = {"DayZ_x64.exe", KillOutcome::kKilled, 2};
  rig.procs[11] = {"DayZ_BE.exe"};
  rig.procs[12] = {"steam"};
  EXPECT_EQ(tarnwick::close_dayz(rig.hooks()), 2u);
  EXPECT_EQ(rig.kill_calls, (std::vector<std::uint32_t>{10, 11}));
  EXPECT_EQ(rig.sleeps, 2);  // gone at the third check
}

TEST(CloseDayz, LeavesAnotherUsersGameAlone) {
  CloseRig rig;
  rig.procs[10] = {"DayZ_x64.exe", KillOutcome::kKilled, 0, false, kOtherUser};
  rig.procs[11] = {"DayZ_x64.exe"};
  EXPECT_EQ(tarnwick::close_dayz(rig.hooks()), 1u);
  EXPECT_EQ(rig.kill_calls, std::vector<std::uint32_t>{11});
  EXPECT_EQ(rig.sleeps, 0);  // the other user's game, still running, isn't waited for

  // Only theirs: nothing to close, and no wait for a game that isn't the player's.
  CloseRig theirs;
  theirs.procs[10] = {"DayZ_x64.exe", KillOutcome::kKilled, 0, false, kOtherUser};
  EXPECT_EQ(tarnwick::close_dayz(theirs.hooks()), 0u);
  EXPECT_TRUE(theirs.kill_calls.empty());
  EXPECT_EQ(theirs.sleeps, 0);
}

TEST(CloseDayz, ARefusalDoesNotMatterOnceTheGameIsGone) {
  CloseRig rig;
  rig.procs[10] = {"DayZ_BE.exe", KillOutcome::kOpenFailed};
  rig.procs[11] = {"DayZ_x64.exe"};
  // The refusing process ends by itself once the game does.
  auto hooks = rig.hooks();
  auto list = hooks.processes;
  hooks.processes = [&rig, list] {
    if (rig.procs.at(11).killed) rig.procs.erase(10);
    return list();
  };
  EXPECT_EQ(tarnwick::close_dayz(hooks), 1u);
}

TEST(CloseDayz, AReusedPidIsNeitherCountedNorAFailure) {
  CloseRig rig;
  rig.procs[10] = {"DayZ_x64.exe", KillOutcome::kOtherProcess};
  auto hooks = rig.hooks();
  auto list = hooks.processes;
  int reads = 0;
  hooks.processes = [&, list] {
    if (++reads == 2) rig.procs.clear();  // the old game is gone, its pid taken by another program
    return list();
  };
  EXPECT_EQ(tarnwick::close_dayz(hooks), 0u);
}

TEST(CloseDayz, LingeringGameGivesTheTextForWhatHappened) {
  const struct {
    KillOutcome outcome;
    std::string_view text;
  } cases[] = {
      {KillOutcome::kKilled, tarnwick::system_words::kStillClosing},
      {KillOutcome::kKillFailed, tarnwick::system_words::kCloseRefused},
      {KillOutcome::kOpenFailed, tarnwick::system_words::kCloseRefused},
  };
  for (const auto& c : cases) {
    CloseRig rig;
    rig.procs[10] = {"DayZ_x64.exe", c.outcome, 1000};
    auto r = tarnwick::close_dayz(rig.hooks());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.text);
    EXPECT_EQ(rig.list_reads, 41);  // the snapshot, then 40 checks
    EXPECT_EQ(rig.slept, std::chrono::milliseconds(40 * 250));
  }
}

TEST(FinishCloseGame, FailureLeavesTheFlagAndEmitsNothing) {
  std::atomic<bool> flag{true};
  std::vector<bool> events;
  auto r = tarnwick::finish_close_game(std::unexpected(std::string(tarnwick::system_words::kStillClosing)), flag,
                                       [&](bool v) { events.push_back(v); });
  EXPECT_FALSE(r);
  EXPECT_TRUE(flag);
  EXPECT_TRUE(events.empty());
  r = tarnwick::finish_close_game(3u, flag, [&](bool v) { events.push_back(v); });
  EXPECT_EQ(r, 3u);
  EXPECT_FALSE(flag);
  EXPECT_EQ(events, std::vector<bool>{false});
}

}  // namespace
