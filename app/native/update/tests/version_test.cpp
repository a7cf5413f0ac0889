/*
 * Checks parse_semver() against lists of accepted and refused texts, then compare_semver() over
 * one ascending list. The ordering test builds on the parser accepting its versions, so look at
 * the first test when both fail.
 */
#include "update/version.hpp"

#include <gtest/gtest.h>

namespace tarnwick::update {
namespace {

TEST(SemVer, ReadsOnlyWellFormedVersions) {
  for (const char* good : {"0.1.64", "1.0.0", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7",
                           "1.0.0-x.7.z.92", "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85",
                           "1.0.0+001", "18446744073709551615.0.0", "1.0.0--x"})
    EXPECT_TRUE(parse_semver(good)) << good;
  // 18446744073709551615 is 2^64 - 1, the largest number accepted; one more is refused instead of
  // wrapping to 0. A leading zero is refused in 1.2.3-01 but accepted in the build part, as in
  // 1.0.0+001.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "v1.2.3", " 1.2.3", "1.2.3 ",
                          "1.2.3-", "1.2.3+", "1.2.3-01", "1.2.3-a..b", "1.2.3-a_b", "1.2.3+a+b",
                          "18446744073709551616.0.0", "-1.2.3", "1.2.-3", "1..3", "a.b.c"})
    EXPECT_FALSE(parse_semver(bad)) << bad;
}

TEST(SemVer, PrecedenceFollowsTheStandard) {
  // Each is lower than the next.
  const char* order[] = {"0.1.9",         "0.1.10",      "0.1.64",       "0.1.100",      "1.0.0-alpha",
                         "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
                         "1.0.0-rc.1",    "1.0.0",       "2.0.0",        "2.1.0",        "2.1.1"};
  // Neighbours are compared both ways, so the sign has to flip with the arguments.
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    auto a = *parse_semver(order[i]), b = *parse_semver(order[i + 1]);
    EXPECT_LT(compare_semver(a, b), 0) << order[i] << " < " << order[i + 1];
    EXPECT_GT(compare_semver(b, a), 0) << order[i + 1] << " > " << order[i];
  }
  // Build parts don't count towards the order.
  EXPECT_EQ(compare_semver(*parse_semver("1.0.0+build.1"), *parse_semver("1.0.0+build.2")), 0);
  EXPECT_EQ(compare_semver(*parse_semver("1.0.0-rc.1+a"), *parse_semver("1.0.0-rc.1")), 0);
}

}  // namespace
}  // namespace tarnwick::update
