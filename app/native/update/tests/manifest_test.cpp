/*
 * Pins down how parse_manifest turns the manifest's JSON text into the release for linux-x86_64,
 * first with manifests it accepts and then with a table of refused ones and their exact error
 * texts.
 */
#include "update/manifest.hpp"

#include <gtest/gtest.h>

namespace tarnwick::update {
namespace {

TEST(Manifest, ReadsTheReleaseOfThisPlatform) {
  // The Windows build comes first with another url and signature, so taking the first platform
  // listed would fail the checks below.
  auto r = parse_manifest(R"({"version":"0.2.0","notes":"Fixes.","pub_date":"2026-12-01T10:00:00Z",
    "platforms":{"windows-x86_64":{"url":"https://w","signature":"x"},
                 "linux-x86_64":{"url":"https://example.test/r.tar","signature":"c2ln"}}})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->version, "0.2.0");
  EXPECT_EQ(r->notes, "Fixes.");
  EXPECT_EQ(r->pub_date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(r->url, "https://example.test/r.tar");
  EXPECT_EQ(r->signature, "c2ln");

  // A null "notes" and an absent "pub_date" both read as empty text, and a pre-release version is
  // accepted.
  auto bare = parse_manifest(R"({"version":"1.0.0-rc.1","notes":null,
    "platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})");
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_EQ(bare->notes, "");
  EXPECT_EQ(bare->pub_date, "");
}

TEST(Manifest, RefusesWhatIsMissingOrMistyped) {
  struct Case {
    const char* json;
    const char* error;
  };
  // Some rows have two faults and so fix the order of the checks: "v0.2.0" with empty platforms
  // reports the version, not the missing build.
  const Case cases[] = {
      {"", "the update manifest is not a JSON object"},
      {"[]", "the update manifest is not a JSON object"},
      {R"({"platforms":{}})", "the update manifest has no \"version\""},
      {R"({"version":2,"platforms":{}})", "the update manifest's \"version\" is not text"},
      {R"({"version":"v0.2.0","platforms":{}})", "the update manifest's version is not a semantic version: v0.2.0"},
      {R"({"version":"0.2.0","notes":5,"platforms":{}})", "the update manifest's \"notes\" is not text"},
      {R"({"version":"0.2.0"})", "the update manifest has no \"platforms\""},
      {R"({"version":"0.2.0","platforms":[]})", "the update manifest has no \"platforms\""},
      {R"({"version":"0.2.0","platforms":{"windows-x86_64":{}}})", "the update has no build for linux-x86_64"},
      {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"signature":"s"}}})",
       "the update manifest has no \"url\" (for linux-x86_64)"},
      {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"u","signature":["s"]}}})",
       "the update manifest's \"signature\" is not text (for linux-x86_64)"},
  };
  // Messages are compared whole, so rewording one means changing its row too.
  for (const auto& c : cases) EXPECT_EQ(parse_manifest(c.json).error(), c.error) << c.json;
}

}  // namespace
}  // namespace tarnwick::update
