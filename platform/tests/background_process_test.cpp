/*
 * Runs real programs through BackgroundProcess to check line reading, stopping and failed starts.
 */
#include "platform/background_process.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

TEST(BackgroundProcess, ReadsLinesAndStopsAProgramThatWouldRunOn) {
  // exec puts sleep in the shell's place, so no second process holds the output pipe open. The
  // first line ends in "\r\n" and must come back without the "\r".
  auto p = platform::BackgroundProcess::start({"sh", "-c", "printf 'one\\r\\ntwo\\n'; exec sleep 60"});
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->read_line(5s), "one");
  EXPECT_EQ(p->read_line(5s), "two");
  EXPECT_EQ(p->read_line(50ms), std::nullopt);  // nothing more yet
  const auto t0 = std::chrono::steady_clock::now();
  p->stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
  EXPECT_EQ(p->read_line(10ms), std::nullopt);
}

TEST(BackgroundProcess, AProgramThatCannotRunJustEndsItsOutput) {
  auto p = platform::BackgroundProcess::start({"/nonexistent/program"});
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->read_line(5s), std::nullopt);
  // Only an empty argument list makes start itself fail here.
  EXPECT_FALSE(platform::BackgroundProcess::start({}));
}

}  // namespace
