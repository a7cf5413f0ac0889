#include "shell/runtime.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platform/tests/eventually.hpp"

namespace tarnwick {
namespace {

// Every task waits until all have started: this only finishes when the pool
// runs them all at once, however few workers the runtime has.
TEST(BlockingPool, GrowsSoLongJobsNeverStarveOthers) {
  constexpr int kTasks = 24;
  BlockingPool pool(512, std::chrono::milliseconds(200));
  std::mutex m;
  std::condition_variable cv;
  int started = 0, finished = 0;
  for (int i = 0; i < kTasks; ++i)
    pool.submit([&] {
      std::unique_lock lock(m);
      ++started;
      cv.notify_all();
      cv.wait(lock, [&] { return started == kTasks; });
      ++finished;
      cv.notify_all();
    });
  std::unique_lock lock(m);
  ASSERT_TRUE(cv.wait_for(lock, platform::testing::kHang, [&] { return finished == kTasks; }));
  EXPECT_GE(pool.threads(), static_cast<std::size_t>(kTasks));
}

TEST(BlockingPool, ACappedPoolQueuesTheRest) {
  BlockingPool pool(2, std::chrono::milliseconds(200));
  std::mutex m;
  std::condition_variable cv;
  int done = 0;
  for (int i = 0; i < 10; ++i)
    pool.submit([&] {
      std::lock_guard lock(m);
      ++done;
      cv.notify_all();
    });
  std::unique_lock lock(m);
  ASSERT_TRUE(cv.wait_for(lock, platform::testing::kHang, [&] { return done == 10; }));
  EXPECT_LE(pool.threads(), 2u);
}

}  // namespace
}  // namespace tarnwick
