// The update task on a fake clock against a fake release server: when it
// checks, what it logs, keeps and emits, and the two commands.
#include "update/update_task.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "platform/tests/scratch_dir.hpp"
#include "platform/tests/eventually.hpp"
#include "testing/test_app.hpp"
#include "update/tests/release_fixture.hpp"

namespace tarnwick::update {
namespace {

using namespace std::chrono_literals;
using testing::serve_release;
using testing::Spoil;
using tarnwick::testing::DevServer;

// Time moves only when the test says so; the task's sleeps end then.
class FakeUpdateClock final : public UpdateClock {
 public:
  // Registers the sleeper first and waits on its channel afterwards, so sleeping_until() can see a
  // sleep whose wait has not begun yet. The deadline counts from the fake now_: a sleep of 1800 s
  // begun at 20 ends at 1820.
  asio::awaitable<void> sleep_for(std::chrono::seconds duration) override {
    // The channel has room for one message: when advance() sends between the unlock and the
    // receive below, the wake is stored and the receive ends at once. Without that room try_send
    // would fail and the sleep would never end.
    auto wake = std::make_shared<Wake>(co_await asio::this_coro::executor, 1);
    {
      std::lock_guard lock(mutex_);
      sleepers_.push_back({now_ + duration, wake});
    }
    changed_.notify_all();
    // as_tuple turns an error into a value, so a closed or cancelled channel ends the sleep
    // without an exception.
    co_await wake->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
  }

  // Wakes each sleeper whose time has come and removes it in the same locked step, so afterwards
  // sleeping_until() can match only sleeps that are still pending or begin later. A deadline equal
  // to now_ counts as reached: at 20 the sleep until 20 ends.
  void advance(std::chrono::seconds by) {
    std::lock_guard lock(mutex_);
    now_ += by;
    std::erase_if(sleepers_, [&](const Sleeper& s) {
      if (s.until > now_) return false;
      s.wake->try_send(std::error_code{}, 0);
      return true;
    });
  }

  // Whether the task went to sleep until `until` (seconds since its start),
  // waiting for it as long as only a hang would take.
  bool sleeping_until(std::chrono::seconds until) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before the first wait, so a sleep registered earlier is found
    // without a notification.
    return changed_.wait_for(lock, platform::testing::kHang, [&] {
      return std::any_of(sleepers_.begin(), sleepers_.end(), [&](const Sleeper& s) { return s.until == until; });
    });
  }

 private:
  using Wake = asio::experimental::concurrent_channel<void(std::error_code, int)>;
  struct Sleeper {
    std::chrono::seconds until;
    std::shared_ptr<Wake> wake;
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  std::chrono::seconds now_{0};
  std::vector<Sleeper> sleepers_;
};

struct LogLine {
  std::string level, message;
  bool operator==(const LogLine&) const = default;
};
// GoogleTest finds this by its name and signature and uses it in failure messages.
void PrintTo(const LogLine& l, std::ostream* os) { *os << l.level << " " << l.message; }

class UpdateTask : public ::testing::Test {
 protected:
  // updater_config() would take either variable over the test server's address, so both are
  // cleared before a task starts.
  void SetUp() override {
    ::unsetenv("TARNWICK_UPDATE_URL");
    ::unsetenv("VESTREL_UPDATE_URL");
  }

  // "<time> <level> <message>" lines of the application log.
  std::vector<LogLine> log() {
    std::vector<LogLine> out;
    // No file yet means nothing was logged: getline fails at once and the list stays empty.
    std::ifstream in(scratch.path / "tarnwick.log");
    for (std::string line; std::getline(in, line);) {
      // The level starts at column 21, padded to five characters, and the message at column 27.
      // The level "info " loses its blank here and so compares equal to "info".
      auto level = line.substr(21, 5);
      level.erase(level.find_last_not_of(' ') + 1);
      out.push_back({level, line.substr(27)});
    }
    return out;
  }
  std::vector<std::pair<std::string, std::string>> events() { return t.shell.events(); }

  // The first sleep has to be registered before a test advances the clock; otherwise now_ would
  // move first and the deadline would no longer be 20.
  void start(const std::string& endpoint) {
    spawn_update_check(t.app, UpdateSource{endpoint, release_sign::public_key_setting(keys), "0.1.64"}, clock);
    ASSERT_TRUE(clock->sleeping_until(20s));
  }
  // Moves on by `by` and waits until the task sleeps again, until `next`.
  void pass(std::chrono::seconds by, std::chrono::seconds next) {
    // The loop goes back to sleep only after its check is over, so when this wait ends, the log
    // line, the event and the record of that wake are there to assert on.
    clock->advance(by);
    ASSERT_TRUE(clock->sleeping_until(next)) << "the task did not go back to sleep until " << next.count();
  }

  // Declared before the app, which gets a cache path below this folder: members are destroyed in
  // reverse order, so the app goes first.
  platform::testing::ScratchDir scratch;
  tarnwick::testing::TestApp t{true, scratch.path / "cache"};
  // The spawned task holds its own reference, so the clock lives until both the fixture and the
  // task have let go of it.
  std::shared_ptr<FakeUpdateClock> clock = std::make_shared<FakeUpdateClock>();
  release_sign::KeyPair keys = release_sign::make_key_pair();
};

TEST_F(UpdateTask, NoNewerVersionChecksQuietlyEvery1800Seconds) {
  const auto base = DevServer::get().scenario();
  start(base + "/v1/update/latest.json");
  clock->advance(19s);
  ASSERT_TRUE(clock->sleeping_until(20s)) << "still asleep";
  EXPECT_EQ(testing::requests_for(base, "/v1/update/latest.json"), 0) << "nothing before 20 s";
  // 19 + 1 reaches the deadline of 20. The check takes no fake time, so the next sleep ends at 20
  // + 1800 = 1820.
  pass(1s, 1820s);
  EXPECT_EQ(testing::requests_for(base, "/v1/update/latest.json"), 1);
  pass(1800s, 3620s);
  EXPECT_EQ(testing::requests_for(base, "/v1/update/latest.json"), 2);
  EXPECT_TRUE(log().empty());
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(t.call("update_ready"), (std::pair<std::string, std::string>{"value", "null"}));
}

TEST_F(UpdateTask, UnreachableWarnsAt20SecondsAndAgain1800SecondsLater) {
  start("http://127.0.0.1:1/v1/update/latest.json");
  const LogLine warning{"warn", "update check failed: unreachable (Connection Failed)"};
  pass(20s, 1820s);
  EXPECT_EQ(log(), std::vector<LogLine>{warning});
  // 20 + 1799 = 1819, one second short of the second wake.
  clock->advance(1799s);
  ASSERT_TRUE(clock->sleeping_until(1820s)) << "still asleep";
  EXPECT_EQ(log().size(), 1u) << "no second check before 1,800 s";
  pass(1s, 3620s);
  EXPECT_EQ(log(), (std::vector<LogLine>{warning, warning}));
  EXPECT_TRUE(events().empty());
}

TEST_F(UpdateTask, ANewerReleaseIsDownloadedOnceKeptAndAnnounced) {
  auto served = serve_release(keys, "0.1.65", testing::program_release());
  start(served.manifest);
  pass(20s, 1820s);
  EXPECT_EQ(log(), std::vector<LogLine>{(LogLine{"info", "update 0.1.65 downloaded"})});
  EXPECT_EQ(events(), (std::vector<std::pair<std::string, std::string>>{{"update", "\"0.1.65\""}}));
  // Asked twice, because reading the version must leave the update in the record.
  EXPECT_EQ(t.call("update_ready"), (std::pair<std::string, std::string>{"value", "\"0.1.65\""}));
  EXPECT_EQ(t.call("update_ready"), (std::pair<std::string, std::string>{"value", "\"0.1.65\""}));
  {
    // The record is shared with the task, so it is read under its mutex. The block ends before the
    // clock moves again, since the next wake needs the same lock.
    auto& pending = t.app.update_pending();
    std::lock_guard lock(pending.mutex);
    ASSERT_TRUE(pending.value);
    EXPECT_EQ(pending.value->payload, testing::program_release());
  }
  // While it is kept, the task wakes without asking again.
  pass(1800s, 3620s);
  pass(1800s, 5420s);
  EXPECT_EQ(testing::requests_for(served.base, "/v1/update/latest.json"), 1);
  EXPECT_EQ(testing::requests_for(served.base, "/v1/update/files/release.tar"), 1);
  EXPECT_EQ(log().size(), 1u);
  EXPECT_EQ(events().size(), 1u);
}

TEST_F(UpdateTask, AFailedInstallEmptiesTheRecordAndTheNextWakeDownloadsAgain) {
  auto served = serve_release(keys, "0.1.65", testing::program_release());
  start(served.manifest);
  pass(20s, 1820s);
  int installs = 0;
  const Installer broken = [&](const PendingUpdate& u) -> std::expected<void, std::string> {
    ++installs;
    EXPECT_EQ(u.release.version, "0.1.65");
    return std::unexpected(std::string("can't install the update: Permission denied"));
  };
  // The record is emptied before the installer runs, so a failure doesn't put the update back. The
  // second call ends without reaching the installer, and installs stays at 1.
  EXPECT_EQ(install_pending_update(t.app.update_pending(), broken).error(),
            "can't install the update: Permission denied");
  EXPECT_EQ(install_pending_update(t.app.update_pending(), broken).error(), "no update downloaded");
  EXPECT_EQ(installs, 1);
  EXPECT_EQ(t.call("update_ready"), (std::pair<std::string, std::string>{"value", "null"}));
  // Called only while the record is empty. With an update kept, this command would run the real
  // installer, which ends the process on success.
  EXPECT_EQ(t.call("update_install"), (std::pair<std::string, std::string>{"error", "no update downloaded"}));

  pass(1800s, 3620s);
  // The empty record lets the wake at 1820 check again, so the same version is downloaded, logged
  // and announced a second time.
  EXPECT_EQ(log(), (std::vector<LogLine>{{"info", "update 0.1.65 downloaded"}, {"info", "update 0.1.65 downloaded"}}));
  EXPECT_EQ(events().size(), 2u);
  EXPECT_EQ(t.call("update_ready"), (std::pair<std::string, std::string>{"value", "\"0.1.65\""}));
}

TEST_F(UpdateTask, ASpoiledReleaseIsAWarningAndNothingIsKept) {
  for (auto spoil : {Spoil::kPayload, Spoil::kOtherKey, Spoil::kTrustedComment}) {
    auto served = serve_release(keys, "0.2.0", testing::program_release(), spoil);
    // Called directly, without the loop, to tell apart what the check does from what the loop
    // adds.
    auto checked = check_and_download_update(
        t.app, UpdaterConfig{served.manifest, release_sign::public_key_setting(keys), "0.1.64"});
    EXPECT_FALSE(checked);
    EXPECT_FALSE(pending_update_version(t.app.update_pending()));
  }
  EXPECT_TRUE(log().empty()) << "the task writes the warning, the check itself nothing";
  EXPECT_TRUE(events().empty());

  // The same kind of release now goes through the loop, which turns the returned text into one
  // warning.
  auto served = serve_release(keys, "0.2.0", testing::program_release(), Spoil::kTrustedComment);
  start(served.manifest);
  pass(20s, 1820s);
  EXPECT_EQ(log(), std::vector<LogLine>{(LogLine{"warn",
                                                 "update check failed: the update's trusted comment doesn't match "
                                                 "its signature"})});
  EXPECT_EQ(t.call("update_ready"), (std::pair<std::string, std::string>{"value", "null"}));
}

// Signed and verified, but not a release this program can unpack: it is
// never offered, and the next wake checks again.
TEST_F(UpdateTask, AReleaseThatCantBeUnpackedIsNeverOfferedAndTheNextWakeChecksAgain) {
  // The archive holds only one of the needed program files, so the signature verifies and it is
  // check_release() that refuses the payload.
  const auto payload = testing::tar_archive({{.name = "tarnwick", .content = "main"}});
  auto served = serve_release(keys, "0.1.65", payload);
  start(served.manifest);
  const LogLine warning{"warn", "update check failed: the update lacks the program file tarnwick-steam"};
  pass(20s, 1820s);
  EXPECT_EQ(log(), std::vector<LogLine>{warning});
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(t.call("update_ready"), (std::pair<std::string, std::string>{"value", "null"}));
  pass(1800s, 3620s);
  EXPECT_EQ(log(), (std::vector<LogLine>{warning, warning}));
  // Two downloads: the refusal comes after the payload was fetched, and nothing was kept that
  // would stop the next check.
  EXPECT_EQ(testing::requests_for(served.base, "/v1/update/files/release.tar"), 2);
  EXPECT_TRUE(events().empty());
}

TEST_F(UpdateTask, TheManifestAddressMayBeMovedTheKeyMayNot) {
  // updater_config() only puts settings together and parses nothing, so "KEY" will do here.
  const UpdateSource source{"https://api.tarnwick.app/v1/update/latest.json", "KEY", "0.1.64"};
  EXPECT_EQ(updater_config(source).endpoint, source.endpoint);
  ::setenv("VESTREL_UPDATE_URL", "http://127.0.0.1:8787/v1/update/latest.json", 1);
  // With TARNWICK_UPDATE_URL unset, env_setting() falls back to the VESTREL_ name; further down,
  // with both set, the TARNWICK_ one wins.
  EXPECT_EQ(updater_config(source).endpoint, "http://127.0.0.1:8787/v1/update/latest.json");
  ::setenv("TARNWICK_UPDATE_URL", "http://127.0.0.1:9/v1/update/latest.json", 1);
  ::setenv("TARNWICK_UPDATER_PUBKEY", "OTHER", 1);
  EXPECT_EQ(updater_config(source).endpoint, "http://127.0.0.1:9/v1/update/latest.json");
  EXPECT_EQ(updater_config(source).public_key, "KEY");
  ::unsetenv("TARNWICK_UPDATER_PUBKEY");
  ::unsetenv("TARNWICK_UPDATE_URL");
  ::unsetenv("VESTREL_UPDATE_URL");
}

}  // namespace
}  // namespace tarnwick::update
