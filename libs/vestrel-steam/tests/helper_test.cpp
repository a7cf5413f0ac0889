// The helper's start-up, idle loop, status, unsubscribe and test mode.
#include "helper.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/env.hpp"
#include "rig.hpp"
#include "steam_text.hpp"

namespace vestrel_steam::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(DryRunArgument, OnlyTheExactWordAnywhere) {
  using Args = std::vector<std::string>;
  EXPECT_TRUE(dry_run_requested(Args{"tarnwick-steam", "x", "--dry-run"}));
  EXPECT_TRUE(dry_run_requested(Args{"--dry-run"}));
  EXPECT_FALSE(dry_run_requested(Args{"tarnwick-steam", "--DRY-RUN"}));
  EXPECT_FALSE(dry_run_requested(Args{"tarnwick-steam", "--dry-run=1"}));
  EXPECT_FALSE(dry_run_requested(Args{"tarnwick-steam"}));
}

TEST(Startup, ChecksGiveTheRightErrorAndNothingIsAnswered) {
  struct Case {
    int init_code;
    std::string init_message;
    bool logged_on;
    bool owns;
    std::string want_line;
    std::vector<std::string> want_diags;
    std::size_t want_shutdowns;
    bool steam_running = true;
  };
  // Valve's library where it finds no client to load.
  const std::string no_client = "Failed to load module '/home/u/.steam/sdk64/steamclient.so'";
  const std::string not_running =
      R"({"ev":"error","code":"steam_not_running","message":"Steam isn't running. Start Steam, then try again."})";
  const std::string init_failed =
      R"({"ev":"error","code":"init_failed","message":"Tarnwick couldn't connect to Steam. Restart Steam, then try again."})";
  const std::vector<Case> cases = {
      {2, "no client", true, true, not_running, {R"(Steam init failed: NoSteamClient("no client"))"}, 0},
      {7, "", true, true, not_running, {R"(Steam init failed: NoSteamClient(""))"}, 0},
      {1, "Steam is NOT Running", true, true, not_running,
       {R"(Steam init failed: FailedGeneric("Steam is NOT Running"))"}, 0},
      {1, "boom \"x\"\n\xFF", true, true, init_failed,
       {"Steam init failed: FailedGeneric(\"boom \\\"x\\\"\\n\xEF\xBF\xBD\")"}, 0},
      {3, "old", true, true, init_failed, {R"(Steam init failed: VersionMismatch("old"))"}, 0},
      // Whether Steam runs is asked before the message is read.
      {1, no_client, true, true, not_running,
       {fmt::format(R"(Steam init failed: FailedGeneric("{}"))", no_client)}, 0, false},
      {1, no_client, true, true, init_failed,
       {fmt::format(R"(Steam init failed: FailedGeneric("{}"))", no_client)}, 0, true},
      {3, "old", true, true, init_failed, {R"(Steam init failed: VersionMismatch("old"))"}, 0, false},
      {0, "", false, false,
       R"({"ev":"error","code":"not_logged_on","message":"Steam is open but not signed in (or is in offline mode). Sign in to Steam, then try again."})",
       {}, 1},
      {0, "", true, false,
       R"({"ev":"error","code":"not_owned","message":"This Steam account doesn't own DayZ, so Steam won't download its mods."})",
       {}, 1},
  };
  for (const auto& c : cases) {
    SimScenario s;
    s.init_code = c.init_code;
    s.init_message = c.init_message;
    s.logged_on = c.logged_on;
    s.owns_dayz = c.owns;
    s.steam_running = c.steam_running;
    Rig rig(s);
    rig.queue.push(Request{Op::Status, {1}});
    EXPECT_EQ(rig.run(), 0);
    EXPECT_THAT(rig.out.wire(), ElementsAre(c.want_line)) << c.init_message;
    EXPECT_EQ(rig.out.diag_lines(), c.want_diags);
    EXPECT_EQ(rig.journal_count("shutdown"), c.want_shutdowns);
  }
}

TEST(Startup, TellsSteamWhichGameItIsFor) {
  platform::unset_env("SteamAppId");
  platform::unset_env("SteamGameId");
  Rig rig(SimScenario{});
  rig.run();
  EXPECT_THAT(rig.out.wire(), ElementsAre(R"({"ev":"ready"})"));
  EXPECT_EQ(platform::get_env("SteamAppId"), "221100");
  EXPECT_EQ(platform::get_env("SteamGameId"), "221100");
}

TEST(Idle, AnswersStatusCancelAndRefusals) {
  SimScenario s;
  s.items = {installed_item(5)};
  s.items[0].folder = "/w/\xFF";
  Rig rig(s);
  rig.send(0s, {Op::Status, {5, 6, 5}});
  rig.send(1s, {Op::Cancel, {}});
  rig.send_line(2s, R"({"op":"status","ids":[]})");
  rig.send_line(3s, R"({"op":"status","ids":[1,0]})");
  rig.send_line(4s, R"({"op":"nope"})");
  rig.queue.push(Unreadable{"request too long"});
  rig.send(5s, {Op::Quit, {}});
  rig.send(6s, {Op::Status, {5}});  // after quit: never answered
  EXPECT_EQ(rig.run(), 0);

  const std::string rejected = R"({"ev":"rejected","message":"Tarnwick sent Steam a request it couldn't read."})";
  EXPECT_THAT(rig.out.wire(),
              ElementsAre(R"({"ev":"ready"})", rejected,
                          "{\"ev\":\"status\",\"items\":[{\"id\":5,\"state\":5,\"folder\":\"/w/\xEF\xBF\xBD\","
                          "\"size_on_disk\":1000,\"timestamp\":1700000000},{\"id\":6,\"state\":0}]}",
                          R"({"ev":"cancelled"})", rejected, rejected, rejected));
  auto diags = rig.out.diag_lines();
  ASSERT_EQ(diags.size(), 4u);
  EXPECT_EQ(diags[0], "bad request: request too long");
  EXPECT_EQ(diags[1], "bad request: no Workshop ids");
  EXPECT_EQ(diags[2], "bad request: Workshop id 0 is a local mod, not a Workshop item");
  EXPECT_TRUE(diags[3].starts_with("bad request: ")) << diags[3];
  EXPECT_EQ(rig.journal_count("shutdown"), 1u);
}

TEST(TestMode, PlansEveryRequestAndTouchesNoSteam) {
  platform::unset_env("SteamAppId");
  Rig rig(SimScenario{}, true);
  rig.send(0s, {Op::Download, {5, 5, 7}});
  rig.send(0s, {Op::Cancel, {}});
  rig.send(0s, {Op::Unsubscribe, {}});
  rig.send(0s, {Op::Status, {8}});
  rig.send(1s, {Op::Quit, {}});
  rig.send(2s, {Op::Status, {9}});
  EXPECT_EQ(rig.run(), 0);

  EXPECT_THAT(rig.out.wire(),
              ElementsAre(R"({"ev":"ready"})",
                          R"x({"ev":"dry_run","would":["subscribe 5 (only if not subscribed yet)","download 5 with high priority (only if missing or out of date)","subscribe 7 (only if not subscribed yet)","download 7 with high priority (only if missing or out of date)","poll progress until all are ready"]})x",
                          R"({"ev":"dry_run","would":["stop waiting for the download"]})",
                          R"({"ev":"rejected","message":"Tarnwick sent Steam a request it couldn't read."})",
                          R"({"ev":"dry_run","would":["read state + install info of 8"]})"));
  EXPECT_THAT(rig.sim.journal(), IsEmpty());
  EXPECT_EQ(platform::get_env("SteamAppId"), std::nullopt);
}

TEST(Unsubscribe, RemovesEachIdInOrderAndTallies) {
  SimScenario s;
  s.items = {installed_item(1), installed_item(2), installed_item(3)};
  s.items[1].unsubscribe.result = 15;
  s.items[2].unsubscribe.io_failure = true;
  Rig rig(s);
  rig.send(0s, {Op::Unsubscribe, {1, 2, 1, 3}});
  rig.send(10s, {Op::Status, {1}});
  rig.run();

  EXPECT_THAT(rig.out.wire(),
              ElementsAre(R"({"ev":"ready"})",
                          R"({"ev":"unsubscribing","id":1,"ok":true,"done":1,"total":3})",
                          R"({"ev":"unsubscribing","id":2,"ok":false,"done":2,"total":3})",
                          R"({"ev":"unsubscribing","id":3,"ok":false,"done":3,"total":3})",
                          R"({"ev":"unsubscribed","ids":[1],"failed":[2,3]})",
                          R"({"ev":"status","items":[{"id":1,"state":4,"folder":"/sim/steamapps/workshop/content/221100/1","size_on_disk":1000,"timestamp":1700000000}]})"));
}

TEST(Unsubscribe, CancelQueuedBeforeTheSecondIdSkipsTheRestAndStaysIdle) {
  SimScenario s;
  s.items = {installed_item(1), installed_item(2), installed_item(3)};
  Rig rig(s);
  rig.send(0s, {Op::Unsubscribe, {1, 2, 3}});
  rig.send(100ms, {Op::Cancel, {}});  // during the first id's wait
  rig.send(5s, {Op::Status, {2}});
  rig.run();

  auto wire = rig.out.wire();
  ASSERT_EQ(wire.size(), 4u);
  EXPECT_EQ(wire[1], R"({"ev":"unsubscribing","id":1,"ok":true,"done":1,"total":3})");
  EXPECT_EQ(wire[2], R"({"ev":"unsubscribed","ids":[1],"failed":[],"skipped":[2,3]})");
  EXPECT_TRUE(wire[3].starts_with(R"({"ev":"status","items":[{"id":2,"state":5,)"));
  EXPECT_EQ(rig.journal_count("unsubscribe"), 1u);
}

TEST(Unsubscribe, QuitDuringTheFirstWaitFinishesThatIdThenEnds) {
  SimScenario s;
  s.items = {installed_item(1), installed_item(2)};
  Rig rig(s);
  rig.send(0s, {Op::Unsubscribe, {1, 2}});
  rig.send(100ms, {Op::Quit, {}});
  rig.send(5s, {Op::Status, {2}});
  EXPECT_EQ(rig.run(), 0);
  EXPECT_THAT(rig.out.wire(),
              ElementsAre(R"({"ev":"ready"})",
                          R"({"ev":"unsubscribing","id":1,"ok":true,"done":1,"total":2})",
                          R"({"ev":"unsubscribed","ids":[1],"failed":[],"skipped":[2]})"));
}

TEST(Unsubscribe, RequestsBetweenIdsAreRefused) {
  SimScenario s;
  s.items = {installed_item(1), installed_item(2)};
  Rig rig(s);
  rig.send(0s, {Op::Unsubscribe, {1, 2}});
  rig.send(100ms, {Op::Download, {9}});
  rig.run();
  EXPECT_EQ(rig.out.diag_lines(), std::vector<std::string>{"bad request: busy removing; only cancel or quit"});
  EXPECT_EQ(rig.out.all<events::Rejected>().size(), 1u);
  EXPECT_EQ(rig.out.all<events::Unsubscribed>().at(0).value, (events::Unsubscribed{{1, 2}, {}, {}}));
}

TEST(Unsubscribe, CallsSteamRefusesOutrightFailAtOnce) {
  SimScenario s;
  s.items = {installed_item(1), installed_item(2), installed_item(3)};
  s.items[0].unsubscribe.refused = true;
  s.items[2].unsubscribe.refused = true;
  Rig rig(s);
  rig.send(0s, {Op::Unsubscribe, {1, 2, 3}});
  rig.run();

  EXPECT_THAT(rig.out.wire(),
              ElementsAre(R"({"ev":"ready"})",
                          R"({"ev":"unsubscribing","id":1,"ok":false,"done":1,"total":3})",
                          R"({"ev":"unsubscribing","id":2,"ok":true,"done":2,"total":3})",
                          R"({"ev":"unsubscribing","id":3,"ok":false,"done":3,"total":3})",
                          R"({"ev":"unsubscribed","ids":[2],"failed":[1,3]})"));
  // Nothing is waited for: the refusals cost no time, the answered call its 200 ms.
  const auto steps = rig.out.all<events::Unsubscribing>();
  EXPECT_EQ(steps.at(0).at, 0ms);
  EXPECT_EQ(steps.at(2).at, steps.at(1).at);
  EXPECT_THAT(rig.out.diag_lines(),
              ElementsAre("unsubscribe_item(1) returned no call", "unsubscribe_item(3) returned no call"));
}

TEST(Unsubscribe, UnansweredCallIsGivenUpAfterThirtySeconds) {
  SimScenario s;
  s.items = {installed_item(1), installed_item(2)};
  s.items[0].unsubscribe.never = true;
  Rig rig(s);
  rig.send(0s, {Op::Unsubscribe, {1, 2}});
  rig.run();

  ASSERT_EQ(rig.out.diags.size(), 1u);
  EXPECT_EQ(rig.out.diags[0].value, "unsubscribe of 1 didn't answer");
  // Exactly 30 s still waits; the next look, 50 ms on, gives up.
  EXPECT_EQ(rig.out.diags[0].at, 30050ms);
  EXPECT_EQ(rig.out.all<events::Unsubscribed>().at(0).value, (events::Unsubscribed{{2}, {1}, {}}));
}

TEST(ReadRequests, TurnsInputIntoEntriesAndEndsAtBadUtf8) {
  ManualClock clock;
  RequestQueue queue(clock);
  const std::vector<std::string> chunks = {
      "  {\"op\":\"sta", "tus\",\"ids\":[1]}\r\n\n \t \n",
      "{\"op\":\"cancel\",\"pad\":\"" + std::string(70000, 'x') + "\"}\n",
      "garbage\n{\"op\":\"quit\"}\n\xFF\n{\"op\":\"cancel\"}\n",
  };
  std::size_t next = 0;
  read_requests(queue, [&](std::span<char> buf) -> std::ptrdiff_t {
    if (next == chunks.size()) return 0;
    // Hand out at most the buffer's size, keeping the rest for later.
    auto& chunk = const_cast<std::string&>(chunks[next]);
    const std::size_t n = std::min(buf.size(), chunk.size());
    std::copy_n(chunk.data(), n, buf.data());
    chunk.erase(0, n);
    if (chunk.empty()) ++next;
    return static_cast<std::ptrdiff_t>(n);
  });
  std::vector<Incoming> got;
  while (auto entry = queue.try_pop()) {
    const bool end = std::holds_alternative<EndOfInput>(*entry);
    got.push_back(std::move(*entry));
    if (end) break;
  }
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(std::get<Request>(got[0]), (Request{Op::Status, {1}}));
  EXPECT_EQ(std::get<Unreadable>(got[1]).detail, "request too long");
  EXPECT_FALSE(std::get<Unreadable>(got[2]).detail.empty());
  EXPECT_EQ(std::get<Request>(got[3]).op, Op::Quit);
  EXPECT_TRUE(std::holds_alternative<EndOfInput>(got[4]));
}

TEST(SteamErrorText, TableAndFallbacks) {
  EXPECT_EQ(steam_error_text(2), "a generic failure from the steamworks API");
  EXPECT_EQ(steam_error_text(9), "a file was not found");
  EXPECT_EQ(steam_error_text(15), "access denied");
  EXPECT_EQ(steam_error_text(16), "operation timed out");
  EXPECT_EQ(steam_error_text(37), "IO failure");
  EXPECT_EQ(steam_error_text(5), "password or ticket is invalid");
  EXPECT_EQ(steam_error_text(126), "Cached credential was invalid - user must reauthenticate");
  EXPECT_EQ(steam_error_text(128), "The data being accessed is not supported by this API");
  EXPECT_EQ(steam_error_text(131), "retry the operation later");
  EXPECT_EQ(steam_error_text(1, true), "IO failure");
  for (int code : {0, 1, 4, 127, 132, -1}) EXPECT_EQ(steam_error_text(code), fmt::format("unknown Steam result {}", code));
}

}  // namespace
}  // namespace vestrel_steam::testing
