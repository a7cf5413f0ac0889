// The owner calls against the dev backend: the claim checks before any
// request, the token's end on HTTP 401, sign-out whatever the backend does,
// and a claim that the backend's clock turns into an owned server.
#include "owner/owner_calls.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "owner/tests/fake_credentials.hpp"
#include "testing/devserver.hpp"
#include "testing/test_app.hpp"

namespace tarnwick::owner {
namespace {

using json = nlohmann::json;
using tarnwick::testing::DevServer;
using tarnwick::testing::fault_rule;
using tarnwick::testing::raw_call;
using testing::FakeCredentials;
using testing::kStoreRefused;

const std::string kStaleToken(64, 'd');

// Points the program's base address at `base` for one test.
struct BackendAt {
  explicit BackendAt(const std::string& base) {
    ::unsetenv("VESTREL_BACKEND_URL");
    ::setenv("TARNWICK_BACKEND_URL", base.c_str(), 1);
  }
  ~BackendAt() { ::setenv("TARNWICK_BACKEND_URL", "http://127.0.0.1:1", 1); }
};

// Signs in on the dev backend's login page as a browser would and answers
// the token of the link it is sent to.
std::string dev_token(const std::string& base) {
  std::string location;
  CURL* h = curl_easy_init();
  const std::string url = base + "/v1/owner/login?app=0123456789abcdef0123456789abcdef";
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, +[](char* d, std::size_t s, std::size_t n, void* u) {
    std::string_view line(d, s * n);
    if (line.starts_with("Location: ")) *static_cast<std::string*>(u) = std::string(line.substr(10));
    return s * n;
  });
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &location);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, +[](char*, std::size_t s, std::size_t n, void*) { return s * n; });
  curl_easy_perform(h);
  curl_easy_cleanup(h);
  const std::string prefix = "tarnwick://signed-in/";
  if (!location.starts_with(prefix)) throw std::runtime_error("the login page sent no sign-in link: " + location);
  return location.substr(prefix.size(), 64);
}

void advance_owner_clock(int seconds) {
  raw_call("POST", DevServer::get().origin() + "/_control/owner/clock", json{{"advance", seconds}}.dump());
}

std::vector<std::string> paths(const std::string& base) {
  std::vector<std::string> out;
  for (const auto& r : DevServer::get().requests(base)) out.push_back(r["method"].get<std::string>() + " " + r["path"].get<std::string>());
  return out;
}

std::vector<std::string> keys(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(fmt::format("198.51.100.{}:{}", i + 1, 27016 + i));
  return out;
}

TEST(ServerAddress, ExactlyDottedIPv4AndAPort) {
  const std::pair<const char*, bool> cases[] = {
      {"1.2.3.4:2302", true},
      {"1.2.3.4:02302", true},
      {"0.0.0.0:1", true},
      {"255.255.255.255:65535", true},
      {"010.0.0.1:2302", false},
      {"1.2.3.256:2302", false},
      {"host:2302", false},
      {"[::1]:2302", false},
      {"1.2.3.4:2302 ", false},
      {" 1.2.3.4:2302", false},
      {"1.2.3.4", false},
      {"1.2.3.4:", false},
      {"1.2.3.4:0", false},
      {"1.2.3.4:65536", false},
      {"1.2.3.4:+2302", false},
      {"1.2.3.4:2302/", false},
      {"1.2.3:2302", false},
      {"", false},
  };
  for (auto [text, ok] : cases) EXPECT_EQ(is_server_address(text), ok) << text;
}

TEST(OwnerCalls, ClaimAndUnclaimRefuseBadInputBeforeAnyRequest) {
  const auto base = DevServer::get().scenario();
  BackendAt at(base);
  FakeCredentials creds;
  creds.items[std::string(kOwnerCredential)] = kStaleToken;
  auto with_bad = keys(3);
  with_bad[1] = "198.51.100.4:0";
  const std::vector<std::string> refused[] = {{}, keys(51), with_bad, {"198.51.100.4:2302 "}};
  for (const auto& list : refused) EXPECT_EQ(owner_claim(creds.store(), list).error(), "Pick 1 to 50 servers.") << list.size();
  EXPECT_EQ(owner_unclaim(creds.store(), "1.2.3.4").error(), "Not a server address");
  EXPECT_TRUE(paths(base).empty());

  // Refused before the base address is even looked up.
  BackendAt broken("ftp://nowhere");
  EXPECT_EQ(owner_claim(creds.store(), keys(51)).error(), "Pick 1 to 50 servers.");
  EXPECT_EQ(owner_me(creds.store()).error(), "backend URL must start with http:// or https://: ftp://nowhere");
}

TEST(OwnerCalls, WithoutATokenNothingIsSent) {
  const auto base = DevServer::get().scenario();
  BackendAt at(base);
  FakeCredentials creds;
  EXPECT_EQ(owner_me(creds.store()).error(), "signed-out");
  EXPECT_EQ(owner_claim(creds.store(), keys(2)).error(), "signed-out");
  EXPECT_EQ(owner_unclaim(creds.store(), "198.51.100.1:27016").error(), "signed-out");
  creds.items[std::string(kOwnerCredential)] = std::string(63, 'a') + "A";  // not a token's form
  EXPECT_EQ(owner_me(creds.store()).error(), "signed-out");
  EXPECT_TRUE(owner_sign_out(creds.store()));
  EXPECT_TRUE(paths(base).empty());
}

TEST(OwnerCalls, ClaimsTurnIntoOwnedServersOnTheBackendsClock) {
  const auto base = DevServer::get().scenario();
  BackendAt at(base);
  FakeCredentials creds;
  creds.items[std::string(kOwnerCredential)] = dev_token(base);

  auto me = owner_me(creds.store());
  ASSERT_TRUE(me) << me.error();
  auto doc = json::parse(*me);
  EXPECT_TRUE(doc["code"].is_null());
  EXPECT_TRUE(doc["servers"].empty());

  const std::vector<std::string> two = {"198.51.100.7:27016", "198.51.100.8:02302"};
  auto claimed = owner_claim(creds.store(), two);
  ASSERT_TRUE(claimed) << claimed.error();
  doc = json::parse(*claimed);
  ASSERT_EQ(doc["servers"].size(), 2u);
  EXPECT_EQ(doc["servers"][0]["status"], "pending");
  EXPECT_TRUE(doc["code"].is_string());

  advance_owner_clock(doc["checkSecs"].get<int>());
  doc = json::parse(*owner_me(creds.store()));
  for (const auto& s : doc["servers"]) {
    EXPECT_EQ(s["status"], "claimed") << s.dump();
    EXPECT_TRUE(s["stats"].is_object()) << s.dump();
  }

  auto released = owner_unclaim(creds.store(), "198.51.100.8:02302");
  ASSERT_TRUE(released) << released.error();
  doc = json::parse(*released);
  ASSERT_EQ(doc["servers"].size(), 1u);
  EXPECT_EQ(doc["servers"][0]["key"], "198.51.100.7:27016");

  auto log = DevServer::get().requests(base);
  const std::vector<std::string> want = {"GET /v1/owner/login", "GET /v1/owner/me", "POST /v1/owner/claim",
                                         "GET /v1/owner/me", "DELETE /v1/owner/claim/198.51.100.8:02302"};
  EXPECT_EQ(paths(base), want);
  EXPECT_EQ(log[2]["body"], R"({"servers":["198.51.100.7:27016","198.51.100.8:02302"]})");
  EXPECT_EQ(log[2]["headers"]["authorization"], "Bearer " + *creds.token());
  EXPECT_EQ(log[2]["headers"]["content-type"], "application/json");
}

TEST(OwnerCalls, FiftyServersGoOutTogetherInTheirOrder) {
  const auto base = DevServer::get().scenario();
  BackendAt at(base);
  FakeCredentials creds;
  creds.items[std::string(kOwnerCredential)] = dev_token(base);
  auto fifty = keys(50);
  fifty.push_back(fifty.front());  // duplicates are the backend's business
  fifty.erase(fifty.begin() + 49);
  auto claimed = owner_claim(creds.store(), fifty);
  ASSERT_TRUE(claimed) << claimed.error();
  auto sent = json::parse(DevServer::get().requests(base).back()["body"].get<std::string>());
  EXPECT_EQ(sent, (json{{"servers", fifty}}));
}

TEST(OwnerCalls, UnauthorisedEndsTheSignInOtherStatusesDont) {
  const auto base = DevServer::get().scenario({
      fault_rule("/v1/owner/me", {{"status", 403}}, 1),
      fault_rule("/v1/owner/me", {{"status", 401}}, 1),
  });
  BackendAt at(base);
  FakeCredentials creds;
  creds.items[std::string(kOwnerCredential)] = kStaleToken;
  EXPECT_EQ(owner_me(creds.store()).error(), "HTTP 403");
  EXPECT_EQ(creds.token(), kStaleToken);
  EXPECT_EQ(owner_me(creds.store()).error(), "signed-out");
  EXPECT_FALSE(creds.token());
  EXPECT_EQ(owner_me(creds.store()).error(), "signed-out");
  EXPECT_EQ(paths(base).size(), 2u);

  // The dev backend itself answers 401 to a token it never gave out.
  creds.items[std::string(kOwnerCredential)] = kStaleToken;
  EXPECT_EQ(owner_claim(creds.store(), keys(1)).error(), "signed-out");
  EXPECT_FALSE(creds.token());
}

TEST(OwnerCalls, AnswersReachThePageAsTheyCame) {
  const auto base = DevServer::get().scenario({
      fault_rule("/v1/owner/me", {{"body", ""}}, 1),
      fault_rule("/v1/owner/me", {{"body", "not json"}}, 1),
      fault_rule("/v1/owner/me", {{"status", 500}}, 1),
  });
  BackendAt at(base);
  FakeCredentials creds;
  creds.items[std::string(kOwnerCredential)] = kStaleToken;
  EXPECT_EQ(owner_me(creds.store()), std::string());
  EXPECT_EQ(owner_me(creds.store()), std::string("not json"));
  EXPECT_EQ(owner_me(creds.store()).error(), "HTTP 500");
  EXPECT_EQ(creds.token(), kStaleToken);
}

TEST(OwnerCalls, TheTokenNeverTravelsInTheClearToAnotherMachine) {
  FakeCredentials creds;
  creds.items[std::string(kOwnerCredential)] = kStaleToken;
  const auto t0 = std::chrono::steady_clock::now();
  // 192.0.2.1 is a documentation address: nothing may be sent there at all.
  EXPECT_EQ(owner_request(creds.store(), "http://192.0.2.1:9", "GET", "/v1/owner/me", std::nullopt).error(),
            "unreachable (Insecure Address)");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
  EXPECT_EQ(creds.token(), kStaleToken);
}

TEST(OwnerSignOut, TellsTheBackendThenForgetsTheToken) {
  const auto base = DevServer::get().scenario();
  BackendAt at(base);
  FakeCredentials creds;
  const auto token = dev_token(base);
  creds.items[std::string(kOwnerCredential)] = token;
  EXPECT_TRUE(owner_sign_out(creds.store()));
  EXPECT_FALSE(creds.token());
  auto log = DevServer::get().requests(base);
  EXPECT_EQ(log.back()["path"], "/v1/owner/logout");
  EXPECT_EQ(log.back()["headers"]["authorization"], "Bearer " + token);
  // The backend has ended that token too.
  creds.items[std::string(kOwnerCredential)] = token;
  EXPECT_EQ(owner_me(creds.store()).error(), "signed-out");
}

TEST(OwnerSignOut, ABackendThatCantBeReachedStillSignsOutHere) {
  FakeCredentials creds;
  creds.items[std::string(kOwnerCredential)] = kStaleToken;
  {
    BackendAt at("http://127.0.0.1:1");
    EXPECT_TRUE(owner_sign_out(creds.store()));
    EXPECT_FALSE(creds.token());
  }
  creds.items[std::string(kOwnerCredential)] = kStaleToken;
  {
    BackendAt at("not an address");
    EXPECT_TRUE(owner_sign_out(creds.store()));
    EXPECT_FALSE(creds.token());
  }
}

TEST(OwnerSignOut, AStoreThatWontLetGoIsReported) {
  FakeCredentials creds;
  creds.items[std::string(kOwnerCredential)] = kStaleToken;
  creds.refuse_remove = true;
  BackendAt at("http://127.0.0.1:1");
  EXPECT_EQ(owner_sign_out(creds.store()).error(),
            "Couldn't remove the sign-in: " + std::string(kStoreRefused));
}

TEST(OwnerToken, AStoreThatRefusesGivesItsReasonOnceAfterWhatFailed) {
  FakeCredentials creds;
  creds.refuse_write = creds.refuse_remove = true;
  EXPECT_EQ(store_owner_token(creds.store(), kStaleToken).error(),
            "Couldn't save the sign-in: " + std::string(kStoreRefused));
  EXPECT_EQ(delete_owner_token(creds.store()).error(),
            "Couldn't remove the sign-in: " + std::string(kStoreRefused));
}

TEST(OwnerCommands, ArgumentsAndChecksThroughTheDispatcher) {
  tarnwick::testing::TestApp t;
  auto error = [](std::string text) { return std::make_pair(std::string("error"), std::move(text)); };
  EXPECT_EQ(t.call("owner_claim", json{{"base", nullptr}, {"servers", keys(51)}}.dump()), error("Pick 1 to 50 servers."));
  EXPECT_EQ(t.call("owner_claim", R"({"base":null,"servers":[]})"), error("Pick 1 to 50 servers."));
  EXPECT_EQ(t.call("owner_unclaim", R"({"base":"x","key":"1.2.3.4"})"), error("Not a server address"));
  EXPECT_EQ(t.call("owner_claim", R"({"base":null})").first, "error");
  EXPECT_EQ(t.call("owner_unclaim", R"({"base":null,"key":5})").first, "error");
}

}  // namespace
}  // namespace tarnwick::owner
