#include "join/steam_jobs.hpp"

#include <gtest/gtest.h>

namespace tarnwick::join {
namespace {

TEST(SteamJobs, IdleRunningCancellingIdle) {
  SteamJobs jobs;
  jobs.cancel();  // nothing registered: nothing happens
  EXPECT_FALSE(jobs.busy());

  auto first = jobs.begin(0);
  ASSERT_TRUE(first);
  EXPECT_TRUE(jobs.busy());
  EXPECT_EQ(jobs.begin(0), std::unexpected(std::string(kAlreadyGettingMods)));

  jobs.cancel();
  EXPECT_TRUE((*first)->cancel.load());  // the driver sees it through its own pointer
  EXPECT_TRUE(jobs.busy());
  EXPECT_EQ(jobs.begin(0), std::unexpected(std::string(kStillClosing)));
  jobs.cancel();  // again: still cancelling

  jobs.end();
  EXPECT_FALSE(jobs.busy());
  auto second = jobs.begin(0);
  ASSERT_TRUE(second);
  EXPECT_FALSE((*second)->cancel.load());
  EXPECT_TRUE((*first)->cancel.load());  // the old job's flag outlives the slot
  jobs.end();
}

// The page's process was lost: its job is stopped and stays registered until
// its driver ends it, and a job that page (or an earlier one) asks for later
// is never started; the page loaded in its place starts jobs as ever.
TEST(SteamJobs, ALostPagesJobIsStoppedAndItsLaterOnesNeverStart) {
  SteamJobs jobs;
  EXPECT_FALSE(jobs.page_lost(2));  // nothing ran
  EXPECT_EQ(jobs.begin(2), std::unexpected(std::string(kPageGone)));
  EXPECT_EQ(jobs.begin(1), std::unexpected(std::string(kPageGone)));  // an earlier load's too
  EXPECT_FALSE(jobs.busy());

  auto second = jobs.begin(3);
  ASSERT_TRUE(second);
  EXPECT_TRUE(jobs.page_lost(3));
  EXPECT_TRUE((*second)->cancel.load());
  EXPECT_TRUE(jobs.busy());  // until its driver ends it
  EXPECT_EQ(jobs.begin(4), std::unexpected(std::string(kStillClosing)));
  jobs.end();
  EXPECT_EQ(jobs.begin(3), std::unexpected(std::string(kPageGone)));

  // A job of the page in the lost one's place outlives news of an older loss.
  auto third = jobs.begin(4);
  ASSERT_TRUE(third);
  EXPECT_FALSE(jobs.page_lost(3));
  EXPECT_FALSE((*third)->cancel.load());
  EXPECT_EQ(jobs.begin(4), std::unexpected(std::string(kAlreadyGettingMods)));
  jobs.end();
}

// A job no load of the page asked for (the program's own, a test's) belongs
// to no page that can be lost: neither refused nor stopped after a loss.
TEST(SteamJobs, AJobOfNoPageOutlivesEveryLoss) {
  SteamJobs jobs;
  EXPECT_FALSE(jobs.page_lost(1));
  EXPECT_FALSE(jobs.page_gone(kNoPageLoad));
  auto own = jobs.begin(kNoPageLoad);
  ASSERT_TRUE(own);
  EXPECT_FALSE(jobs.page_lost(2));
  EXPECT_FALSE((*own)->cancel.load());
  EXPECT_EQ(jobs.begin(kNoPageLoad), std::unexpected(std::string(kAlreadyGettingMods)));
  jobs.end();
  EXPECT_TRUE(jobs.begin(kNoPageLoad));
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
