// A command the lost page sent just before its process died may be run only
// after the page has gone. The commands as the shell hands them over, each
// call carrying the page load that sent it, in test mode on a fake home.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fake_home/fake_home.hpp"
#include "join/join_commands.hpp"
#include "join/steam_jobs.hpp"
#include "testing/home_variable.hpp"
#include "testing/test_app.hpp"

namespace tarnwick {
namespace {

using testing::FakeReply;

// TARNWICK_DRY_RUN for the life of the object.
struct TestMode {
  TestMode() { ::setenv("TARNWICK_DRY_RUN", "1", 1); }
  ~TestMode() { ::unsetenv("TARNWICK_DRY_RUN"); }
};

TEST(LostPage, TheJobsItsCommandsAskForNeverStartAndTheNextPagesDo) {
  fake::TempDir dir;
  const auto scene = fake::build_standard_home(dir.path() / "home", {});
  testing::HomeVariable home(scene.home);
  TestMode test_mode;
  testing::TestApp t;
  const auto call = [&t](const char* name, const char* args, join::PageLoad page) {
    auto reply = std::make_shared<FakeReply>();
    EXPECT_TRUE(dispatch_command(t.app, {name, args, "main", reply, page})) << name;
    return reply->wait();
  };
  // Community Framework is installed and current: the simulated download
  // has nothing to fetch, the simulated removal takes one pause.
  const std::pair<const char*, const char*> jobs[] = {
      {"join_download", R"({"mods":[[1559212036]]})"},
      {"mods_download", R"({"mods":[[1559212036]],"force":false})"},
      {"mods_remove", R"({"ids":[1559212036]})"},
  };
  t.app.state()->steam_jobs.page_lost(1);
  for (const auto& [name, args] : jobs) {
    EXPECT_EQ(call(name, args, 1), std::make_pair(std::string("error"), std::string(join::kPageGone))) << name;
    EXPECT_FALSE(t.app.state()->steam_jobs.busy()) << name;
    // The next page's goes ahead (to a value, or to the DayZ refusal while a
    // DayZ that another program started runs on this machine).
    EXPECT_NE(call(name, args, 2).second, join::kPageGone) << name;
  }
}

// Calls that no load of the page made, through the command table without a
// page or to a body directly, go ahead whatever pages were lost before.
TEST(LostPage, CallsOfNoPageGoAheadAfterALoss) {
  fake::TempDir dir;
  const auto scene = fake::build_standard_home(dir.path() / "home", {});
  testing::HomeVariable home(scene.home);
  TestMode test_mode;
  testing::TestApp t;
  t.app.state()->steam_jobs.page_lost(1);
  const auto answer = t.call("join_download", R"({"mods":[[1559212036]]})");
  EXPECT_NE(answer.second, join::kPageGone);
  const CallContext direct{t.app, "main"};
  const auto body = join::join_download_command(direct, {{1559212036, 0}});
  EXPECT_NE(body, std::unexpected(std::string(join::kPageGone)));
}

}  // namespace
}  // namespace tarnwick
