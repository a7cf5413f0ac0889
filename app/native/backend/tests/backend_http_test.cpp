// The backend client against the dev backend: every error text, limit and
// header rule of the client, with faults the dev server injects.
#include "backend/backend.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include <fmt/format.h>

#include "testing/devserver.hpp"

namespace tarnwick {
namespace {

using json = nlohmann::json;
using std::chrono::milliseconds;
using testing::DevServer;
using testing::fault_rule;

std::string failed_text(const BackendResponse& r) {
  if (auto* f = std::get_if<Failed>(&r)) return f->text;
  if (std::holds_alternative<NotModified>(r)) return "<not modified>";
  return "<downloaded>";
}

TEST(BackendGet, StatusAndRetryAfterTable) {
  struct Case {
    int status;
    std::optional<std::string> retry_after;
    std::string text;
  };
  const std::vector<Case> cases = {
      {503, "120", "HTTP 503 retry-after=120"},
      {503, "900", "HTTP 503 retry-after=600"},
      {429, "+30", "HTTP 429 retry-after=30"},
      {503, " 30 ", "HTTP 503 retry-after=30"},
      {503, "0", "HTTP 503 retry-after=0"},
      {503, "-1", "HTTP 503"},
      {503, "1.5", "HTTP 503"},
      {503, "4294967296", "HTTP 503"},
      {503, "Wed, 21 Oct 2026 07:28:00 GMT", "HTTP 503"},
      {503, std::nullopt, "HTTP 503"},
      {404, "5", "HTTP 404 retry-after=5"},  // any status from 400 up
      {410, std::nullopt, "HTTP 410"},
      {500, std::nullopt, "HTTP 500"},
  };
  std::vector<json> rules;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    json headers = json::object();
    if (cases[k].retry_after) headers["Retry-After"] = *cases[k].retry_after;
    rules.push_back(fault_rule(fmt::format("/c/{}", k), {{"status", cases[k].status}, {"headers", headers}, {"body", "{\"error\":1}"}}));
  }
  const auto base = DevServer::get().scenario(rules);
  for (std::size_t k = 0; k < cases.size(); ++k)
    EXPECT_EQ(failed_text(backend_get(fmt::format("{}/c/{}", base, k), std::nullopt)), cases[k].text) << k;
  // The authorised request never looks at Retry-After.
  EXPECT_EQ(backend_request("GET", base + "/c/0", "t", std::nullopt).error(), "HTTP 503");
}

TEST(BackendGet, EntityTagRoundTripAndRequestHeaders) {
  const auto base = DevServer::get().scenario();
  auto first = backend_get(base + "/v1/snapshot", std::nullopt);
  auto* doc = std::get_if<Downloaded>(&first);
  ASSERT_NE(doc, nullptr) << failed_text(first);
  ASSERT_TRUE(doc->etag);
  EXPECT_EQ(json::parse(doc->body).at("v"), 2);  // decoded, whatever encoding came

  auto again = backend_get(base + "/v1/snapshot", doc->etag);
  EXPECT_TRUE(std::holds_alternative<NotModified>(again)) << failed_text(again);

  auto log = DevServer::get().requests(base);
  ASSERT_EQ(log.size(), 2u);
  const auto& h0 = log[0]["headers"];
  const auto& h1 = log[1]["headers"];
  EXPECT_EQ(h0["user-agent"], "Tarnwick/0.1.0");
  EXPECT_EQ(h0["accept"], "application/json");
  EXPECT_EQ(h0["accept-encoding"], "gzip, br");
  EXPECT_FALSE(h0.contains("if-none-match"));
  EXPECT_EQ(h1["if-none-match"], *doc->etag);  // unchanged, quotes and all
}

TEST(BackendGet, NotModifiedWithOrWithoutATag) {
  const auto base = DevServer::get().scenario({fault_rule("/nm", {{"status", 304}})});
  EXPECT_TRUE(std::holds_alternative<NotModified>(backend_get(base + "/nm", std::nullopt)));
  EXPECT_TRUE(std::holds_alternative<NotModified>(backend_get(base + "/nm", "\"x\"")));
  auto task = backend_get_task(base + "/nm");
  ASSERT_TRUE(task) << task.error();
  EXPECT_EQ(*task, "");
}

TEST(BackendGet, BodyCapCountsDecodedBytes) {
  struct Case {
    std::size_t bytes;
    std::string encoding;
    bool fits;
  };
  const std::vector<Case> cases = {
      {kGetBodyLimit, "identity", true},
      {kGetBodyLimit + 1, "identity", false},
      {kGetBodyLimit, "gzip", true},
      {kGetBodyLimit + 1, "gzip", false},  // a few KiB on the wire
      {kGetBodyLimit + 1, "br", false},
  };
  std::vector<json> rules;
  for (std::size_t k = 0; k < cases.size(); ++k)
    rules.push_back(fault_rule(fmt::format("/s/{}", k), {{"bytes", cases[k].bytes}, {"encoding", cases[k].encoding}}));
  const auto base = DevServer::get().scenario(rules);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    auto r = backend_get(fmt::format("{}/s/{}", base, k), std::nullopt);
    if (cases[k].fits) {
      auto* d = std::get_if<Downloaded>(&r);
      ASSERT_NE(d, nullptr) << k << ": " << failed_text(r);
      EXPECT_EQ(d->body.size(), cases[k].bytes);
    } else {
      EXPECT_EQ(failed_text(r), "response too large") << k;
    }
  }
}

TEST(BackendGet, StallMidBodyFailsWhenTheWholeExchangeRunsOut) {
  // The limit is shortened here; the client measures it from the start of
  // the request, not from the last byte that arrived.
  const ExchangeLimits limits{milliseconds(1000), milliseconds(1500)};
  const auto base = DevServer::get().scenario({
      fault_rule("/stall", {{"stall", {{"declared", 4096}, {"after", 100}}}}),
      fault_rule("/trickle", {{"trickle", {{"total", 4096}, {"chunk", 1}, {"everyMs", 100}}}}),
  });
  for (std::string path : {"/stall", "/trickle"}) {
    const auto t0 = std::chrono::steady_clock::now();
    auto text = failed_text(backend_get(base + path, std::nullopt, limits));
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_TRUE(text.starts_with("read failed: ")) << path << ": " << text;
    EXPECT_GE(took, milliseconds(1400)) << path;
    // Far above the limit, for a loaded machine; the stall never ends and the
    // trickle alone would take 400 s.
    EXPECT_LT(took, std::chrono::seconds(60)) << path;
  }
}

TEST(BackendGet, BrokenAnswers) {
  const auto base = DevServer::get().scenario({
      fault_rule("/truncated", {{"truncate", {{"declared", 1000}, {"send", 10}}}}),
      fault_rule("/closed", {{"close", true}}),
      fault_rule("/status", {{"raw", "HTTP/1.1 2x0 OK\r\nContent-Length: 2\r\n\r\n{}"}}),
      fault_rule("/garbage", {{"raw", "hello there\r\n\r\n"}}),
      fault_rule("/header", {{"raw", "HTTP/1.1 200 OK\r\nthis is no header\r\nContent-Length: 2\r\n\r\n{}"}}),
  });
  EXPECT_TRUE(failed_text(backend_get(base + "/truncated", std::nullopt)).starts_with("read failed: "));
  EXPECT_EQ(failed_text(backend_get(base + "/closed", std::nullopt)), "unreachable (Network Error)");
  EXPECT_EQ(failed_text(backend_get(base + "/status", std::nullopt)), "unreachable (Bad Status)");
  EXPECT_EQ(failed_text(backend_get(base + "/garbage", std::nullopt)), "unreachable (Bad Status)");
  EXPECT_EQ(failed_text(backend_get(base + "/header", std::nullopt)), "unreachable (Bad Header)");
}

TEST(BackendGet, AddressesThatCannotBeReached) {
  EXPECT_EQ(failed_text(backend_get("http://[::1", std::nullopt)), "unreachable (Bad URL)");
  EXPECT_EQ(failed_text(backend_get("not an address", std::nullopt)), "unreachable (Bad URL)");
  EXPECT_EQ(failed_text(backend_get("gopher://127.0.0.1/x", std::nullopt)), "unreachable (Unknown Scheme)");
  // Port 1 on the loopback address has nobody listening.
  EXPECT_EQ(failed_text(backend_get("http://127.0.0.1:1/v1/snapshot", std::nullopt)), "unreachable (Connection Failed)");
}

TEST(BackendGet, RedirectsFollowedAtMostFiveInARow) {
  const auto base = DevServer::get().scenario({
      fault_rule("/five", {{"redirect", {{"count", 5}, {"to", "/v1/mods/dict"}}}}),
      fault_rule("/six", {{"redirect", {{"count", 6}, {"to", "/v1/mods/dict"}}}}),
      fault_rule("/elsewhere", {{"redirect", {{"count", 1}, {"to", "/x"}, {"scheme", "gopher"}}}}),
  });
  auto five = backend_get(base + "/five", std::nullopt);
  auto* d = std::get_if<Downloaded>(&five);
  ASSERT_NE(d, nullptr) << failed_text(five);
  EXPECT_TRUE(json::parse(d->body).contains("id"));
  EXPECT_EQ(failed_text(backend_get(base + "/six", std::nullopt)), "unreachable (Too Many Redirects)");
  EXPECT_EQ(failed_text(backend_get(base + "/elsewhere", std::nullopt)), "unreachable (Unknown Scheme)");
}

TEST(BackendRequest, AuthorizationReachesOnlyTheFirstAddress) {
  const auto base = DevServer::get().scenario({
      fault_rule("/same", {{"redirect", {{"count", 1}, {"to", "/_echo"}}}}),
      fault_rule("/other", {{"redirect", {{"count", 2}, {"to", "/_echo"}, {"host", "localhost"}}}}),
  });
  for (std::string path : {"/same", "/other"}) {
    auto r = backend_request("GET", base + path, "secret-token", std::nullopt);
    ASSERT_TRUE(r) << path << ": " << r.error();
  }
  auto log = DevServer::get().requests(base);
  ASSERT_EQ(log.size(), 5u);  // /same, /_echo, /other, one hop, /_echo
  EXPECT_EQ(log[0]["headers"]["authorization"], "Bearer secret-token");
  EXPECT_EQ(log[2]["headers"]["authorization"], "Bearer secret-token");
  for (int k : {1, 3, 4}) EXPECT_FALSE(log[k]["headers"].contains("authorization")) << k;
  EXPECT_EQ(log[4]["headers"]["host"], fmt::format("localhost:{}", DevServer::get().port()));
}

TEST(BackendRequest, BodyCutAtOneMebibyteAndStatusTexts) {
  const auto base = DevServer::get().scenario({
      fault_rule("/big", {{"bytes", 2 * 1024 * 1024}}),
      fault_rule("/denied", {{"status", 401}}),
      fault_rule("/moved", {{"status", 304}}),
  });
  auto big = backend_request("GET", base + "/big", "t", std::nullopt);
  ASSERT_TRUE(big) << big.error();
  EXPECT_EQ(big->size(), kRequestBodyLimit);
  EXPECT_EQ(backend_request("GET", base + "/denied", "t", std::nullopt).error(), "HTTP 401");
  EXPECT_EQ(backend_request("POST", base + "/moved", "t", std::nullopt), std::string());

  ASSERT_TRUE(backend_request("POST", base + "/_echo", "t", json{{"a", 1}, {"b", {1, 2}}}));
  ASSERT_TRUE(backend_request("DELETE", base + "/_echo", "t", std::nullopt));
  auto log = DevServer::get().requests(base);
  const auto& posted = log[log.size() - 2];
  EXPECT_EQ(posted["method"], "POST");
  EXPECT_EQ(posted["body"], R"({"a":1,"b":[1,2]})");
  EXPECT_EQ(posted["headers"]["content-type"], "application/json");
  const auto& deleted = log.back();
  EXPECT_EQ(deleted["method"], "DELETE");
  EXPECT_FALSE(deleted["headers"].contains("content-type"));
  EXPECT_EQ(deleted["body"], "");
}

TEST(BackendRequest, AStalledAnswerFailsAtTheReadLimitLongBeforeTheWholeExchangeLimit) {
  // The read limit (15 s in use) is shortened here; the whole-exchange limit
  // keeps its 30 s, which a stall must never get near.
  EXPECT_EQ(kRequestLimits.connect, milliseconds(2000));
  EXPECT_EQ(kRequestLimits.read, milliseconds(15000));
  EXPECT_EQ(kRequestLimits.total, milliseconds(30000));
  ExchangeLimits limits = kRequestLimits;
  limits.read = milliseconds(1000);
  const auto base = DevServer::get().scenario({
      fault_rule("/stall", {{"stall", {{"declared", 4096}, {"after", 100}}}}),
      fault_rule("/silent", {{"blackhole", true}}),
      // Slow but never quiet for a whole read limit: it arrives.
      fault_rule("/trickle", {{"trickle", {{"total", 12}, {"chunk", 1}, {"everyMs", 250}}}}),
  });
  struct Case {
    std::string path;
    std::string text;  // its start
  };
  for (const auto& c : std::vector<Case>{{"/stall", "read failed: "}, {"/silent", "unreachable (Network Error)"}}) {
    const auto t0 = std::chrono::steady_clock::now();
    auto r = backend_request("GET", base + c.path, "t", std::nullopt, limits);
    ASSERT_FALSE(r) << c.path;
    EXPECT_TRUE(r.error().starts_with(c.text)) << c.path << ": " << r.error();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, milliseconds(20000)) << c.path;
  }
  auto slow = backend_request("GET", base + "/trickle", "t", std::nullopt, limits);
  ASSERT_TRUE(slow) << slow.error();
  EXPECT_EQ(slow->size(), 12u);
}

TEST(BackendPostJson, SendsCompactJsonAndReadsOnlyTheStatus) {
  const auto base = DevServer::get().scenario({
      fault_rule("/refused", {{"status", 400}, {"body", "nope"}}),
      fault_rule("/busy", {{"status", 503}, {"headers", {{"Retry-After", "10"}}}}),
      fault_rule("/hole", {{"blackhole", true}}),
  });
  EXPECT_TRUE(backend_post_json(base + "/v1/counts", json{{"joined", json::array()}, {"saw", {"192.0.2.1:27016"}}}, milliseconds(5000)));
  EXPECT_EQ(backend_post_json(base + "/refused", json::object(), milliseconds(5000)).error(), "HTTP 400");
  EXPECT_EQ(backend_post_json(base + "/busy", json::object(), milliseconds(5000)).error(), "HTTP 503");

  const auto t0 = std::chrono::steady_clock::now();
  auto hole = backend_post_json(base + "/hole", json::object(), milliseconds(400));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(60)) << "the hole never answers";
  EXPECT_EQ(hole.error(), "unreachable (Network Error)");

  auto log = DevServer::get().requests(base);
  EXPECT_EQ(log[0]["body"], R"({"joined":[],"saw":["192.0.2.1:27016"]})");
  EXPECT_EQ(log[0]["headers"]["accept"], "*/*");
  EXPECT_EQ(log[0]["headers"]["content-type"], "application/json");
  EXPECT_EQ(log[0]["headers"]["user-agent"], "Tarnwick/0.1.0");
}

}  // namespace
}  // namespace tarnwick
