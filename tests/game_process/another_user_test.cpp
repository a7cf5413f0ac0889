// Another user's DayZ on the same machine, as on a shared computer: started
// by this test as user nobody, in a private process namespace of its own
// (run-as-root-alone.sh), so that nothing outside is seen or ended.
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fake_home/fake_home.hpp"
#include "join/mod_download.hpp"
#include "platform/proc.hpp"
#include "platform/tests/eventually.hpp"
#include "steam/game_watch.hpp"
#include "testing/home_variable.hpp"
#include "testing/test_app.hpp"

namespace {

namespace fs = std::filesystem;
using Result = std::pair<std::string, std::string>;

constexpr uid_t kNobody = 65534;
constexpr const char* kGameName = "DayZ_x64.exe";

// A copy of sleep named DayZ_x64.exe, run as `user`: its kernel name is the
// game's, as Proton's DayZ is.
class FakeGame {
 public:
  FakeGame(const fs::path& exe, uid_t user) : user_(user) {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (user != ::getuid() &&
          (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0))
        ::_exit(126);
      const std::string path = exe.string();
      char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("300"), nullptr};
      ::execv(path.c_str(), argv);
      ::_exit(127);
    }
  }
  ~FakeGame() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  FakeGame(const FakeGame&) = delete;
  FakeGame& operator=(const FakeGame&) = delete;

  std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }
  // Listed under the game's name and its user: the name changes at exec, a
  // moment after the fork.
  bool listed() const {
    const auto list = platform::list_processes();
    return std::ranges::any_of(list, [&](const platform::ProcessEntry& p) {
      return p.pid == pid() && p.name == kGameName && p.uid == user_;
    });
  }
  bool runs() const { return platform::process_running(pid()); }

 private:
  uid_t user_;
  pid_t pid_ = -1;
};

// TARNWICK_DRY_RUN for the life of the object: the join goes as far as it
// would, and shows instead of starting.
struct TestMode {
  TestMode() { ::setenv("TARNWICK_DRY_RUN", "1", 1); }
  ~TestMode() { ::unsetenv("TARNWICK_DRY_RUN"); }
};

constexpr const char* kDownload = R"({"mods":[[1559212036]]})";  // installed and current
constexpr const char* kLaunch =
    R"({"req":{"key":"192.0.2.10:2303","ip":"192.0.2.10","gamePort":2302,"mods":[1559212036],)"
    R"("options":{"window":false,"noPause":false}}})";

TEST(AnotherUsersGame, AJoinGoesAheadAndOnlyThePlayersOwnGameIsClosed) {
  ASSERT_EQ(::getuid(), 0u) << "run by run-as-root-alone.sh";
  tarnwick::fake::TempDir dir;
  // A folder every user may enter, for the game nobody runs.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path exe = dir.path() / kGameName;
  fs::copy_file("/bin/sleep", exe);
  fs::permissions(exe, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const auto scene = tarnwick::fake::build_standard_home(dir.path() / "alice");
  tarnwick::testing::HomeVariable home(scene.home);
  TestMode test_mode;
  tarnwick::testing::TestApp t;
  auto& live = *t.app.state()->live_state;
  std::vector<bool> events;
  tarnwick::GameWatch watch({live.game_running, live.window_minimised},
                            tarnwick::system_watch_hooks([] { return std::nullopt; },
                                                         [&](bool r) { events.push_back(r); }));

  FakeGame theirs(exe, kNobody);
  // The condition under test holds: a DayZ runs on this machine, as another user.
  ASSERT_TRUE(platform::testing::eventually([&] { return theirs.listed(); }));

  EXPECT_FALSE(tarnwick::dayz_running());
  watch.tick();
  EXPECT_FALSE(live.game_running);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(t.call("join_download", kDownload).first, "value");
  const auto launched = t.call("join_launch", kLaunch);
  EXPECT_EQ(launched.first, "value") << launched.second;
  EXPECT_NE(launched.second.find(R"("dryRun":true)"), std::string::npos) << launched.second;
  EXPECT_EQ(t.call("close_game"), Result("value", "0"));
  EXPECT_TRUE(theirs.runs());

  // The player's own game beside theirs: it is the one seen, refused for
  // and closed.
  {
    FakeGame own(exe, ::getuid());
    ASSERT_TRUE(platform::testing::eventually([&] { return own.listed(); }));
    EXPECT_TRUE(tarnwick::dayz_running());
    for (int i = 0; i < 5; ++i) watch.tick();  // the next check
    EXPECT_TRUE(live.game_running);
    EXPECT_EQ(events, std::vector<bool>{true});
    EXPECT_EQ(t.call("join_download", kDownload),
              Result("error", tarnwick::join::dayz_running_refusal(tarnwick::join::kRetryPlay)));
    EXPECT_EQ(t.call("join_launch", kLaunch),
              Result("error", tarnwick::join::dayz_running_refusal(tarnwick::join::kRetryPlay)));
    EXPECT_EQ(t.call("close_game"), Result("value", "1"));
    EXPECT_FALSE(own.runs());
  }
  EXPECT_TRUE(theirs.runs());
  EXPECT_FALSE(tarnwick::dayz_running());
}

}  // namespace
