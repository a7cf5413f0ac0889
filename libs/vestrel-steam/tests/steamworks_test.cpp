// The binding to Valve's Steamworks library, run against a stand-in library
// under the same names that carries every call out on the simulated Steam:
// the helper must say and do exactly what it says and does when it talks to
// the simulated Steam directly.
#include "steamworks.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/dynamic_library.hpp"
#include "platform/env.hpp"
#include "rig.hpp"

namespace vestrel_steam::testing {
namespace {

using ::testing::Contains;

// The stand-in's own handles for a test.
struct StandIn {
  void (*attach)(SteamApi*);
  const char* (*faults)();

  static StandIn& get() {
    static StandIn standin = [] {
      auto lib = platform::DynamicLibrary::load(TARNWICK_STEAMWORKS_STANDIN);
      if (!lib) throw std::runtime_error(lib.error());
      return StandIn{reinterpret_cast<void (*)(SteamApi*)>(lib->symbol("tarnwick_standin_attach")),
                     reinterpret_cast<const char* (*)()>(lib->symbol("tarnwick_standin_faults"))};
    }();
    return standin;
  }
};

SimScenario scenario(std::string_view json) {
  auto s = read_scenario(json);
  if (!s) throw std::runtime_error(s.error());
  return *s;
}

// One story told twice on the same virtual timeline: to the simulated Steam
// directly, and through the binding and the stand-in library to a second
// simulated Steam of the same scenario.
struct Both {
  Rig direct;
  Rig bound;
  std::unique_ptr<SteamworksApi> binding;

  explicit Both(std::string_view json) : direct(scenario(json)), bound(scenario(json)) {
    auto loaded = SteamworksApi::load(TARNWICK_STEAMWORKS_STANDIN);
    if (!loaded) throw std::runtime_error(loaded.error());
    binding = std::move(*loaded);
    StandIn::get().attach(&bound.sim);
  }
  ~Both() { StandIn::get().attach(nullptr); }

  template <class Step>
  void both(Step step) {
    step(direct);
    step(bound);
  }
  void run() {
    EXPECT_EQ(direct.run(), 0);
    EXPECT_EQ(bound.run_through(*binding), 0);
  }
  void expect_same_story() {
    EXPECT_EQ(bound.out.wire(), direct.out.wire());
    EXPECT_EQ(bound.out.diag_lines(), direct.out.diag_lines());
    EXPECT_EQ(bound.sim.journal(), direct.sim.journal());
    EXPECT_EQ(std::string(StandIn::get().faults()), "");
    EXPECT_THAT(direct.sim.faults(), ::testing::IsEmpty());
    EXPECT_THAT(bound.sim.faults(), ::testing::IsEmpty());
  }
};

TEST(Steamworks, AWholeSessionGoesAsWithTheSimulatedSteam) {
  Both story(R"({
    "items": [
      {"id": 11, "title": "Installed", "subscribed": true, "installed": true, "size_on_disk": 5000,
       "timestamp": 1700000000, "folder": "/lib/11"},
      {"id": 12, "title": "Fresh", "download": {"bytes": 2000000, "takes_ms": 3000}},
      {"id": 13, "listed": false, "subscribe": {"result": 9}},
      {"id": 14, "title": "Flaky", "subscribed": true, "download": {"errors": [16]}},
      {"id": 15, "title": "Metadata", "subscribed": true, "installed": true, "timestamp": 1600000000,
       "time_updated": 1700000000, "download": {"starts": false}},
      {"id": 16, "unsubscribe": {"result": 15}},
      {"id": 17, "subscribed": true, "installed": true, "install_info": false},
      {"id": 18, "unsubscribe": {"io_failure": true}}
    ]})");
  story.both([](Rig& r) {
    r.send(0s, Request{Op::Status, {11, 12, 17}});
    r.send(1s, Request{Op::Download, {11, 12, 13, 14, 15}});
    // Another game's download ending is none of the helper's business.
    r.clock.at(2s, [&r] { r.sim.push_download_result(4000, 12, 15); });
    r.send(2500ms, Request{Op::Status, {11}});
    r.send(60s, Request{Op::Unsubscribe, {11, 16, 18}});
    r.send(100s, Request{Op::Status, {11, 12, 16}});
  });
  story.run();
  story.expect_same_story();

  // And the story was the one meant: every kind of answer went through.
  const auto& out = story.bound.out;
  const auto done = out.all<events::Done>();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].value.failed, std::vector<WorkshopId>{13});
  EXPECT_EQ(done[0].value.items.at(1).title, "Fresh");
  EXPECT_FALSE(out.all<events::Progress>().empty());
  EXPECT_THAT(out.diag_lines(), Contains("download of 14 reported operation timed out"));
  EXPECT_THAT(out.diag_lines(),
              Contains("15 has a newer Workshop version than Steam knows; asking Steam to update it"));
  const auto removed = out.all<events::Unsubscribed>();
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].value.ids, std::vector<WorkshopId>{11});
  EXPECT_EQ(removed[0].value.failed, (std::vector<WorkshopId>{16, 18}));
  EXPECT_THAT(out.wire(), Contains(R"({"ev":"status","items":[{"id":11,"state":5,"folder":"/lib/11","size_on_disk":5000,"timestamp":1700000000},{"id":12,"state":0},{"id":17,"state":5}]})"));
}

TEST(Steamworks, StartUpAndSilenceGoAsWithTheSimulatedSteam) {
  const char* scenarios[] = {
      R"({"steam": "not_running", "init_message": "no client here"})",
      R"({"steam": "version_mismatch", "init_message": "too old"})",
      R"({"steam": "failed", "init_message": "Steam is not running"})",
      R"({"steam": "failed", "init_message": "something else"})",
      R"({"steam": "no_client"})",
      R"({"logged_on": false, "owns_dayz": false})",
      R"({"owns_dayz": false})",
      // A client that never answers: the unsubscribe gives up, the details
      // queries time out, the subscription is given up on.
      R"({"answers": false})",
      // A client that refuses the calls outright: nothing is waited for.
      R"({"details": "refused", "items": [{"id": 5, "unsubscribe": "refused"}, {"id": 6, "subscribe": "refused"}]})",
  };
  for (const char* json : scenarios) {
    SCOPED_TRACE(json);
    Both story(json);
    story.both([](Rig& r) {
      r.send(0s, Request{Op::Unsubscribe, {5}});
      r.send(40s, Request{Op::Download, {6}});
    });
    story.run();
    story.expect_same_story();
  }
}

TEST(Steamworks, ALibraryMissingACallIsRefusedByName) {
  auto older = SteamworksApi::load(TARNWICK_STEAMWORKS_STANDIN_OLDER);
  ASSERT_FALSE(older);
  EXPECT_EQ(older.error(), fmt::format("{} lacks SteamAPI_SteamUGC_v021", TARNWICK_STEAMWORKS_STANDIN_OLDER));
}

TEST(Steamworks, NothingIsAskedOfSteamBeforeItHasStarted) {
  auto binding = SteamworksApi::load(TARNWICK_STEAMWORKS_STANDIN);
  ASSERT_TRUE(binding) << binding.error();
  ManualClock clock;
  SimSteam sim(scenario(R"({"steam": "not_running"})"), clock);
  platform::set_env("SteamAppId", "221100");
  StandIn::get().attach(&sim);
  auto& api = **binding;
  EXPECT_EQ(api.init().code, 2);
  EXPECT_FALSE(api.logged_on());
  EXPECT_EQ(api.item_state(1), 0u);
  EXPECT_FALSE(api.item_install_info(1).has_value());
  api.run_frame();
  EXPECT_FALSE(api.next_callback().has_value());
  api.shutdown();
  EXPECT_THAT(sim.journal(), ::testing::ElementsAre("init"));
  EXPECT_EQ(std::string(StandIn::get().faults()), "");
  StandIn::get().attach(nullptr);
}

}  // namespace
}  // namespace vestrel_steam::testing
