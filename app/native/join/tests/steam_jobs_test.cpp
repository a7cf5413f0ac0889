#include "join/steam_jobs.hpp"

#include <gtest/gtest.h>

namespace tarnwick::join {
namespace {

TEST(SteamJobs, IdleRunningCancellingIdle) {
  SteamJobs jobs;
  jobs.cancel();  // nothing registered: nothing happens
  EXPECT_FALSE(jobs.busy());

  auto first = jobs.begin();
  ASSERT_TRUE(first);
  EXPECT_TRUE(jobs.busy());
  EXPECT_EQ(jobs.begin(), std::unexpected(std::string(kAlreadyGettingMods)));

  jobs.cancel();
  EXPECT_TRUE((*first)->cancel.load());  // the driver sees it through its own pointer
  EXPECT_TRUE(jobs.busy());
  EXPECT_EQ(jobs.begin(), std::unexpected(std::string(kStillClosing)));
  jobs.cancel();  // again: still cancelling

  jobs.end();
  EXPECT_FALSE(jobs.busy());
  auto second = jobs.begin();
  ASSERT_TRUE(second);
  EXPECT_FALSE((*second)->cancel.load());
  EXPECT_TRUE((*first)->cancel.load());  // the old job's flag outlives the slot
  jobs.end();
}

TEST(SteamJobs, RemembersTitlesThatAreNotBlankAsGiven) {
  SteamJobs jobs;
  const std::pair<std::uint64_t, std::string> first[] = {{7, "  "}, {8, " Base "}, {9, "\xE2\x80\x83"}};
  jobs.remember_titles(first);
  EXPECT_EQ(jobs.title_of(7), std::nullopt);
  EXPECT_EQ(jobs.title_of(8), " Base ");
  EXPECT_EQ(jobs.title_of(9), std::nullopt);  // an em space is white space too
  EXPECT_EQ(jobs.title_of(10), std::nullopt);
  const std::pair<std::uint64_t, std::string> later[] = {{8, "Base v2"}, {8, "Base v3"}, {8, ""}};
  jobs.remember_titles(later);
  EXPECT_EQ(jobs.title_of(8), "Base v3");
}

}  // namespace
}  // namespace tarnwick::join
