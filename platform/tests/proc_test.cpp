#include "platform/proc.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>

#include <fmt/format.h>

#include "platform/tests/eventually.hpp"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A child process whose kernel name is `name`: /bin/sleep copied under that
// name. The names are no game's, so tests running at the same time that look
// for DayZ in the real process list never see these.
class NamedChild {
 public:
  explicit NamedChild(const std::string& name) {
    dir_ = fs::temp_directory_path() / ("tarnwick-proc-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
    exe_ = dir_ / name;
    fs::copy_file("/bin/sleep", exe_);
    fs::permissions(exe_, fs::perms::owner_all);
    std::string path = exe_.string();
    char* argv[] = {path.data(), const_cast<char*>("30"), nullptr};
    if (::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~NamedChild() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      reap();
    }
    fs::remove_all(dir_);
  }
  pid_t pid() const { return pid_; }
  int reap() {
    int status = 0;
    if (pid_ > 0) ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  fs::path dir_, exe_;
  pid_t pid_ = -1;
};

bool listed(std::uint32_t pid, const std::string& name) {
  auto list = platform::list_processes();
  return std::ranges::any_of(list, [&](const auto& p) { return p.pid == pid && p.name == name; });
}

// The kernel learns the new name at exec, a moment after the spawn returns.
bool wait_listed(std::uint32_t pid, const std::string& name) {
  return platform::testing::eventually([&] { return listed(pid, name); });
}

TEST(ListProcesses, ReportsTheBareExecutableNameAndOurselves) {
  NamedChild child("tw-fake-game");
  ASSERT_GT(child.pid(), 0);
  EXPECT_TRUE(wait_listed(child.pid(), "tw-fake-game"));
  auto list = platform::list_processes();
  EXPECT_TRUE(std::ranges::any_of(list, [](const auto& p) { return p.pid == static_cast<std::uint32_t>(::getpid()); }));
  // A child runs as the user that started it.
  auto it = std::ranges::find(list, static_cast<std::uint32_t>(child.pid()), &platform::ProcessEntry::pid);
  ASSERT_NE(it, list.end());
  EXPECT_EQ(it->uid, platform::current_user_id());
  EXPECT_EQ(platform::current_user_id(), ::getuid());
}

// A forked child that first takes on the rights a test asks for, then stays
// until released, so the test can look at it in /proc meanwhile.
class HeldChild {
 public:
  template <class Become>
  explicit HeldChild(Become become) {
    int ready[2], hold[2];
    if (::pipe(ready) != 0) return;
    if (::pipe(hold) != 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(hold[1]);
      if (!become()) ::_exit(1);
      char c = 'r';
      if (::write(ready[1], &c, 1) != 1) ::_exit(1);
      while (::read(hold[0], &c, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    hold_ = hold[1];
    char c = 0;
    came_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
  }
  HeldChild(const HeldChild&) = delete;
  HeldChild& operator=(const HeldChild&) = delete;
  ~HeldChild() { release(); }

  pid_t pid() const { return pid_; }
  // Whether the child took on the rights it was asked to.
  bool came() const { return came_; }
  std::optional<std::uint32_t> listed_uid() const {
    for (const auto& p : platform::list_processes())
      if (p.pid == static_cast<std::uint32_t>(pid_)) return p.uid;
    return std::nullopt;
  }
  void release() {
    if (hold_ >= 0) ::close(hold_);
    hold_ = -1;
    if (pid_ > 0) {
      int wstatus = 0;
      ::waitpid(pid_, &wstatus, 0);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;
  bool came_ = false;
};

// A process that has made itself undumpable, as programs guarding their
// memory do: the kernel then gives the entries inside /proc/<pid> to root.
// Run as root, the child first becomes nobody, so that its own user and
// root differ.
TEST(ListProcesses, AnUndumpableProcessKeepsItsOwnUser) {
  constexpr uid_t kNobody = 65534;
  const uid_t want = ::geteuid() == 0 ? kNobody : ::geteuid();
  HeldChild child([] {
    if (::geteuid() == 0 &&
        (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0))
      return false;
    return ::prctl(PR_SET_DUMPABLE, 0) == 0;
  });
  ASSERT_GT(child.pid(), 0);
  struct stat status {};
  const bool status_seen = ::stat(fmt::format("/proc/{}/status", child.pid()).c_str(), &status) == 0;
  const auto listed_uid = child.listed_uid();
  child.release();

  ASSERT_TRUE(child.came()) << "the child could not become undumpable";
  // The condition under test holds: the entries inside are root's now.
  ASSERT_TRUE(status_seen);
  EXPECT_EQ(status.st_uid, 0u);
  EXPECT_EQ(listed_uid, want);
}

// A process is its starter's even while it acts with another user's rights
// (a set-user-ID program): the list names its real user. Only root can give
// a child two different users.
TEST(ListProcesses, NamesTheRealUserWhereTheEffectiveOneDiffers) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a process two users";
  constexpr uid_t kNobody = 65534;
  HeldChild child([] { return ::setresuid(kNobody, 0, 0) == 0; });
  ASSERT_GT(child.pid(), 0);
  const auto listed_uid = child.listed_uid();
  struct stat folder {};
  const bool folder_seen = ::stat(fmt::format("/proc/{}", child.pid()).c_str(), &folder) == 0;
  child.release();

  ASSERT_TRUE(child.came()) << "the child could not take two users";
  // The condition under test holds: the folder is the effective user's.
  ASSERT_TRUE(folder_seen);
  EXPECT_EQ(folder.st_uid, 0u);
  EXPECT_EQ(listed_uid, kNobody);
}

TEST(ListProcesses, LeavesOutAnEndedChildNotYetReaped) {
  NamedChild child("tw-fake-game2");
  ASSERT_TRUE(wait_listed(child.pid(), "tw-fake-game2"));
  ::kill(child.pid(), SIGKILL);
  siginfo_t info{};
  // Wait for the end without reaping, so the child stays a zombie.
  ASSERT_EQ(::waitid(P_PID, child.pid(), &info, WEXITED | WNOWAIT), 0);
  EXPECT_FALSE(listed(child.pid(), "tw-fake-game2"));
}

TEST(KillProcessIf, EndsTheProcessWhenTheNameStillMatches) {
  NamedChild child("tw-fake-game");
  ASSERT_TRUE(wait_listed(child.pid(), "tw-fake-game"));
  auto r = platform::kill_process_if(child.pid(), [](const platform::ProcessEntry& p) { return p.name == "tw-fake-game"; });
  EXPECT_EQ(r, platform::KillOutcome::kKilled);
  int status = child.reap();
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST(KillProcessIf, SparesAProcessWhoseNameNoLongerMatches) {
  NamedChild child("notepad.exe");
  ASSERT_TRUE(wait_listed(child.pid(), "notepad.exe"));
  auto r = platform::kill_process_if(child.pid(), [](const platform::ProcessEntry& p) { return p.name == "tw-fake-game"; });
  EXPECT_EQ(r, platform::KillOutcome::kOtherProcess);
  EXPECT_TRUE(listed(child.pid(), "notepad.exe"));
}

// The check sees whose process it holds: another user's is spared, the
// user's own ended.
TEST(KillProcessIf, ChecksTheUserOfTheProcessItHolds) {
  NamedChild child("tw-fake-game");
  ASSERT_TRUE(wait_listed(child.pid(), "tw-fake-game"));
  const auto of = [](std::uint32_t user) {
    return [user](const platform::ProcessEntry& p) { return p.name == "tw-fake-game" && p.uid == user; };
  };
  EXPECT_EQ(platform::kill_process_if(child.pid(), of(platform::current_user_id() + 1)),
            platform::KillOutcome::kOtherProcess);
  EXPECT_TRUE(listed(child.pid(), "tw-fake-game"));
  EXPECT_EQ(platform::kill_process_if(child.pid(), of(platform::current_user_id())), platform::KillOutcome::kKilled);
  const int status = child.reap();
  EXPECT_TRUE(WIFSIGNALED(status));
}

TEST(KillProcessIf, AGoneProcessCannotBeOpened) {
  NamedChild child("tw-fake-game2");
  ASSERT_GT(child.pid(), 0);
  const auto pid = static_cast<std::uint32_t>(child.pid());
  ::kill(child.pid(), SIGKILL);
  child.reap();
  auto r = platform::kill_process_if(pid, [](const platform::ProcessEntry&) { return true; });
  // The pid is free now (or, rarely, already someone else's, which the name check spares).
  EXPECT_TRUE(r == platform::KillOutcome::kOpenFailed || r == platform::KillOutcome::kOtherProcess);
}

}  // namespace
