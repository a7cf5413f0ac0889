#include "platform/process.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/signals.hpp"
#include "platform/tests/eventually.hpp"

namespace {

using namespace std::chrono_literals;
using platform::ChildProcess;
using platform::testing::kHang;

ChildProcess start_sh(const std::string& script, ChildProcess::Options options = {}) {
  options.argv = {"sh", "-c", script};
  auto p = ChildProcess::start(options);
  if (!p) throw std::runtime_error(p.error());
  return std::move(*p);
}

TEST(ChildProcess, ReadsLinesAndStopsAProgramThatWouldRunOn) {
  ChildProcess::Options o;
  o.stop_grace = 2s;
  auto p = start_sh("printf 'one\\r\\ntwo\\n'; exec sleep 60", o);
  EXPECT_EQ(p.read_line(kHang), "one");
  EXPECT_EQ(p.read_line(kHang), "two");
  EXPECT_EQ(p.read_line(50ms), std::nullopt);  // nothing more yet
  EXPECT_EQ(p.try_wait(), std::nullopt);
  p.stop();
  EXPECT_EQ(p.try_wait(), 128 + 15);  // SIGTERM was enough
  EXPECT_EQ(p.read_line(10ms), std::nullopt);
}

TEST(ChildProcess, TalksOverBothPipesAndReportsTheExitStatus) {
  ChildProcess::Options o;
  o.pipe_input = true;
  auto p = start_sh("read -r a; echo \"got $a\"; read -r b; exit 3", o);
  ASSERT_TRUE(p.input().write_all("hello\n"));
  EXPECT_EQ(p.read_line(kHang), "got hello");
  p.input().close();  // the second read sees the end of the input
  EXPECT_EQ(p.wait(kHang), 3);
  EXPECT_EQ(p.read_line(1s), std::nullopt);
}

TEST(ChildProcess, AProgramThatCannotRunIsAnErrorWithTheSystemsText) {
  auto missing = ChildProcess::start({.argv = {"/nonexistent/program"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
  auto not_found = ChildProcess::start({.argv = {"tarnwick-no-such-program"}});
  ASSERT_FALSE(not_found);
  EXPECT_FALSE(ChildProcess::start({}));
  auto folder = ChildProcess::start({.argv = {"/tmp"}});
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Permission denied");
}

TEST(ChildProcess, InheritsOnlyTheThreeStandardStreams) {
  // A descriptor this process opened without close-on-exec must not leak.
  const int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 3);
  // Looked at without opening anything, so the check adds no descriptor.
  auto p = start_sh("n=0; while [ $n -le " + std::to_string(leaked + 2) +
                    " ]; do [ -e /proc/$$/fd/$n ] && echo $n; n=$((n+1)); done");
  std::vector<std::string> fds;
  while (auto line = p.read_line(kHang)) fds.push_back(*line);
  ::close(leaked);
  EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2"}));
}

TEST(ChildProcess, StartsWithDefaultSignalsAndTheGivenEnvironment) {
  platform::ignore_broken_pipe();  // as the application does
  ::setenv("TARNWICK_CHILD_GONE", "x", 1);
  ChildProcess::Options o;
  o.env = {{"TARNWICK_CHILD_SET", "a b"}, {"TARNWICK_CHILD_GONE", std::nullopt}};
  // A child writing into a closed pipe ends by the signal, as programs expect.
  auto p = start_sh("echo \"$TARNWICK_CHILD_SET|${TARNWICK_CHILD_GONE-unset}\"; "
                    "while :; do echo more; done", o);
  EXPECT_EQ(p.read_line(kHang), "a b|unset");
  p.output().close();
  EXPECT_EQ(p.wait(kHang), 128 + 13);
  ::unsetenv("TARNWICK_CHILD_GONE");
}

// What only this process is to see (the web engine's start settings) never
// reaches a program it starts; a variable of the user's does.
TEST(ChildProcess, GetsNoneOfWhatIsKeptHere) {
  platform::set_env("TARNWICK_CHILD_USERS", "u");
  platform::set_env_kept_here({{"TARNWICK_CHILD_KEPT", "k"}, {"TARNWICK_CHILD_USERS", "k"}});
  auto p = start_sh("echo \"${TARNWICK_CHILD_KEPT-unset}|${TARNWICK_CHILD_USERS-unset}\"");
  EXPECT_EQ(p.read_line(kHang), "unset|u");
  EXPECT_EQ(p.wait(kHang), 0);
  platform::unset_env("TARNWICK_CHILD_USERS");
}

TEST(ChildProcess, WritingToAChildThatEndedIsAnErrorNotASignal) {
  platform::ignore_broken_pipe();
  ChildProcess::Options o;
  o.pipe_input = true;
  auto p = start_sh("exit 0", o);
  EXPECT_EQ(p.wait(kHang), 0);
  auto w = p.input().write_all("late\n");
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error(), "Broken pipe");
}

TEST(ChildProcess, KillEndsAChildThatIgnoresTerminationAndStderrGoesToTheFile) {
  const auto file = std::filesystem::temp_directory_path() / ("tarnwick-child-" + std::to_string(::getpid()));
  ChildProcess::Options o;
  o.error_file = file;
  o.stop_grace = 100ms;
  auto p = start_sh("trap '' TERM; echo oops >&2; echo up; while :; do sleep 1; done", o);
  EXPECT_EQ(p.read_line(kHang), "up");
  p.stop();  // the grace runs out, then the kill
  EXPECT_EQ(p.try_wait(), 128 + 9);
  EXPECT_EQ(platform::read_file(file), "oops\n");
  std::filesystem::remove(file);
}

}  // namespace
