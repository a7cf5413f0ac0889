// The updater against a fake release server (the dev backend serving a
// manifest and a payload signed with a key pair the test made).
#include "update/updater.hpp"

#include <gtest/gtest.h>

#include "update/tests/release_fixture.hpp"

namespace tarnwick::update {
namespace {

using testing::serve_release;
using testing::Spoil;
using tarnwick::testing::DevServer;
using tarnwick::testing::fault_rule;

// Served versions are compared with this one: 0.1.65 is newer, 0.1.64-rc.1 is not.
constexpr std::string_view kOwnVersion = "0.1.64";

// Throws with the reason when the updater can't be made, so the test fails with a readable message
// instead of reading an absent value. The test server's address is plain http on this computer, so
// updaters made for it also accept payload addresses of that kind.
Updater updater_for(const std::string& endpoint, const release_sign::KeyPair& keys) {
  auto u = Updater::create({endpoint, release_sign::public_key_setting(keys), std::string(kOwnVersion)});
  if (!u) throw std::runtime_error(u.error());
  return *u;
}

TEST(UpdateAddress, HttpsAnywherePlainHttpOnlyOnThisComputer) {
  struct Case {
    const char* url;
    UrlKind kind;
  };
  const Case cases[] = {
      {"https://api.tarnwick.app/v1/update/latest.json", UrlKind::kHttps},
      {"https://192.0.2.1:8443/x", UrlKind::kHttps},
      {"http://127.0.0.1:8787/v1/update/latest.json", UrlKind::kLoopbackHttp},
      {"http://127.3.4.5/x", UrlKind::kLoopbackHttp},
      {"http://localhost:9/x", UrlKind::kLoopbackHttp},
      {"http://[::1]:9/x", UrlKind::kLoopbackHttp},
      {"HTTP://127.0.0.1/x", UrlKind::kLoopbackHttp},
      {"http://api.tarnwick.app/x", UrlKind::kRefused},
      {"http://127.0.0.1.example.test/x", UrlKind::kRefused},
      {"http://localhost.example.test/x", UrlKind::kRefused},
      {"http://10.0.0.1/x", UrlKind::kRefused},
      {"ftp://127.0.0.1/x", UrlKind::kRefused},
      {"file:///etc/passwd", UrlKind::kRefused},
      {"127.0.0.1/x", UrlKind::kRefused},
      {"https://a b/x", UrlKind::kRefused},
      {"", UrlKind::kRefused},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_url(c.url), c.kind) << c.url;
}

// Each refused case changes one setting of the accepted one at the end, so the failure can come
// only from that setting. create() makes no request, which is why made-up host names will do.
TEST(Updater, IsNotMadeFromABadAddressKeyOrVersion) {
  const auto keys = release_sign::make_key_pair();
  const auto key = release_sign::public_key_setting(keys);
  EXPECT_EQ(Updater::create({"http://updates.example.test/latest.json", key, "0.1.64"}).error(),
            "the update address must be https (plain http only on this computer): "
            "http://updates.example.test/latest.json");
  EXPECT_EQ(Updater::create({"https://updates.example.test/latest.json", "", "0.1.64"}).error(),
            "this build has no key to verify updates with");
  EXPECT_FALSE(Updater::create({"https://updates.example.test/latest.json", "bm90IGEga2V5", "0.1.64"}));
  EXPECT_FALSE(Updater::create({"https://updates.example.test/latest.json", key, "0.1"}));
  EXPECT_TRUE(Updater::create({"https://updates.example.test/latest.json", key, "0.1.64"}));
}

TEST(Updater, NoNewerVersion) {
  const auto keys = release_sign::make_key_pair();
  // The dev backend's own answer: 204.
  const auto base = DevServer::get().scenario();
  auto none = updater_for(base + "/v1/update/latest.json", keys).check();
  // check() answers in two layers: the outer says whether the check worked, the inner whether
  // there is a newer release. Here the outer holds and the inner is empty.
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(*none);
  // A manifest of the same or an older version.
  for (const char* version : {"0.1.64", "0.1.63", "0.1.64-rc.1", "0.0.99"}) {
    auto served = serve_release(keys, version, testing::program_release());
    auto found = updater_for(served.manifest, keys).check();
    ASSERT_TRUE(found) << found.error();
    EXPECT_FALSE(*found) << version;
    // check() reads the manifest only, so the payload must not have been requested.
    EXPECT_EQ(testing::requests_for(served.base, "/v1/update/files/release.tar"), 0) << version;
  }
}

TEST(Updater, ManifestFailuresAreTexts) {
  const auto keys = release_sign::make_key_pair();
  EXPECT_EQ(updater_for("http://127.0.0.1:1/v1/update/latest.json", keys).check().error(),
            "unreachable (Connection Failed)");
  struct Case {
    nlohmann::json respond;
    std::string error;
  };
  // The cases cover the steps of check(): status, size limit, parsing. 9.0.0 is newer than the
  // program's version, so only the lacking build stops it. The body one byte over
  // kMaxManifestBytes is refused for its size before it would be parsed.
  const std::vector<Case> cases = {
      {{{"status", 500}}, "HTTP 500"},
      {{{"status", 404}, {"json", {{"error", "no"}}}}, "HTTP 404"},
      {{{"body", "<html>"}}, "the update manifest is not a JSON object"},
      {{{"json", {{"version", "9.0.0"}, {"platforms", {{"darwin-aarch64", {{"url", "u"}, {"signature", "s"}}}}}}}},
       "the update has no build for linux-x86_64"},
      {{{"bytes", kMaxManifestBytes + 1}}, "the update manifest is too large"},
      // A redirect to plain http elsewhere is refused before it is followed.
      {{{"redirect", {{"count", 1}, {"to", "/v1/update/latest.json"}, {"host", "updates.example.test"}}}},
       "unreachable (Redirect Refused)"},
  };
  for (const auto& c : cases) {
    // A scenario for each case keeps its fault rule apart from the others.
    const auto base = DevServer::get().scenario({fault_rule("/v1/update/latest.json", c.respond, 1)});
    EXPECT_EQ(updater_for(base + "/v1/update/latest.json", keys).check().error(), c.error) << c.respond.dump();
  }
}

TEST(Updater, ValidSignatureGivesTheVerifiedPayload) {
  const auto keys = release_sign::make_key_pair();
  const auto payload = testing::program_release();
  // The release is served once with each value of prehash, and both signatures must verify and
  // give back the same bytes.
  for (bool prehash : {false, true}) {
    auto served = serve_release(keys, "0.1.65", payload, Spoil::kNone, prehash);
    auto updater = updater_for(served.manifest, keys);
    auto found = updater.check();
    ASSERT_TRUE(found && *found) << (found ? "no release" : found.error());
    EXPECT_EQ((*found)->version, "0.1.65");
    auto bytes = updater.download(**found);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(*bytes, payload);
  }
}

TEST(Updater, SpoiledReleasesAreRefused) {
  const auto keys = release_sign::make_key_pair();
  struct Case {
    Spoil spoil;
    // Only the start is compared, because the text for another key goes on after its opening
    // parenthesis.
    std::string error_start;
  };
  const Case cases[] = {
      {Spoil::kPayload, "the update's signature doesn't match its contents"},
      {Spoil::kOtherKey, "the update is signed with another key ("},
      {Spoil::kTrustedComment, "the update's trusted comment doesn't match its signature"},
  };
  for (const auto& c : cases) {
    auto served = serve_release(keys, "0.2.0", testing::program_release(), c.spoil);
    auto updater = updater_for(served.manifest, keys);
    auto found = updater.check();
    // check() doesn't look at the signature, so it still finds 0.2.0, and the refusal has to come
    // from download().
    ASSERT_TRUE(found && *found);
    auto bytes = updater.download(**found);
    ASSERT_FALSE(bytes);
    EXPECT_TRUE(bytes.error().starts_with(c.error_start)) << bytes.error();
  }
}

// Each step changes one thing about a good release or its limit, in the order download() looks at
// them: address, signature text, status, size.
TEST(Updater, PayloadAddressSizeAndStatusAreChecked) {
  const auto keys = release_sign::make_key_pair();
  auto served = serve_release(keys, "0.2.0", testing::program_release());
  auto updater = updater_for(served.manifest, keys);
  // One star opens the expected and the other the optional. The changed releases below are copies,
  // so this one stays good for the last step.
  auto release = **updater.check();

  auto elsewhere = release;
  elsewhere.url = "http://updates.example.test/release.tar";
  EXPECT_EQ(updater.download(elsewhere).error(),
            "the update's address is not allowed: http://updates.example.test/release.tar");
  auto unsigned_release = release;
  // read_signature() refuses this before the request is made, so the count below stays 0.
  unsigned_release.signature = "";
  EXPECT_FALSE(updater.download(unsigned_release));
  EXPECT_EQ(testing::requests_for(served.base, "/v1/update/files/release.tar"), 0) << "nothing fetched for those";

  auto missing = release;
  // The signature is still the good one, but the status is looked at before the payload is
  // verified.
  missing.url = served.base + "/v1/update/files/gone.tar";
  EXPECT_EQ(updater.download(missing).error(), "HTTP 404");

  // 100 is not a whole number of MiB, so the message gives bytes. The size is refused before the
  // signature would be verified.
  updater.payload_limit = 100;
  EXPECT_EQ(updater.download(release).error(), "the update is larger than 100 bytes");
}

}  // namespace
}  // namespace tarnwick::update
