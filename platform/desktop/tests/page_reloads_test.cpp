#include "platform/desktop/page_reloads.hpp"

#include <gtest/gtest.h>

namespace platform::desktop {
namespace {

using namespace std::chrono_literals;

TEST(PageReloads, AllowsTheLimitWithinTheSpanThenWaitsForTheOldestToAge) {
  PageReloads reloads(3, 60s);
  const auto t0 = PageReloads::Clock::time_point{} + 1h;
  EXPECT_TRUE(reloads.take(t0));
  EXPECT_TRUE(reloads.take(t0 + 1s));
  EXPECT_TRUE(reloads.take(t0 + 2s));
  EXPECT_FALSE(reloads.take(t0 + 3s));
  EXPECT_FALSE(reloads.take(t0 + 59s));  // a refusal takes nothing from the limit
  EXPECT_TRUE(reloads.take(t0 + 60s));   // the first one has aged out
  EXPECT_FALSE(reloads.take(t0 + 60s));
  EXPECT_TRUE(reloads.take(t0 + 62s));
}

TEST(PageReloads, EndingsFarApartAreAlwaysLoadedAgain) {
  PageReloads reloads(3, 60s);
  const auto t0 = PageReloads::Clock::time_point{} + 1h;
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(reloads.take(t0 + i * 61s)) << i;
}

TEST(PageReloads, LoadsAgainOnceSettledOrAfterTheLongestWait) {
  struct Case {
    bool settled;
    PageReloads::Clock::duration waited;
    bool due;
  };
  const Case cases[] = {
      {true, 0s, true},        // nothing under way: at once
      {false, 0s, false},      // a job still ends
      {false, 14999ms, false},
      {true, 3s, true},        // it has ended
      {false, 15s, true},      // it hasn't, but the window gets its page
      {false, 1h, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reload_due(c.settled, c.waited, 15s), c.due)
        << c.settled << " after " << std::chrono::duration_cast<std::chrono::milliseconds>(c.waited).count() << " ms";
}

}  // namespace
}  // namespace platform::desktop
