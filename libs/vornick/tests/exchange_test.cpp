#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <gtest/gtest.h>

#include "bytes.hpp"
#include "fake_harness.hpp"

namespace vornick::test {
namespace {

using tarnwick::fake::ChallengeMode;
using tarnwick::fake::ReplyForm;
using tarnwick::fake::SplitOrder;

constexpr std::int32_t kChallenge = 0x0BADF00D;

std::string info_request(std::optional<std::int32_t> challenge) { return build_request(QueryKind::Info, challenge); }
std::string rules_request(std::optional<std::int32_t> challenge) { return build_request(QueryKind::Rules, challenge); }

ServerSpec guarded(std::string name) {
  auto s = server(std::move(name));
  s.challenge = ChallengeMode::Required;
  s.challenge_value = kChallenge;
  return s;
}

using Result = std::expected<QueryReply, QueryError>;

class Exchange : public FakeServerTest {
 protected:
  Result query(const std::string& name, QueryKind kind) { return run(pool_->query(at(name), kind)); }
};

TEST_F(Exchange, OpenServerAnswersInfoAtOnce) {
  start({server("open")});
  auto reply = run(pool_->info(at("open")));
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_EQ(reply->info.name, "open");
  EXPECT_EQ(reply->info.game_id, 221100u);
  EXPECT_GT(reply->ping, 0ns);
  EXPECT_EQ(requests("open"), std::vector<std::string>{info_request(std::nullopt)});
  EXPECT_FALSE(pool_->cached_challenge(at("open")));
  EXPECT_FALSE(pool_->routes_replies_from(at("open")));
  EXPECT_FALSE(pool_->holds_address_lock(at("open")));
}

TEST_F(Exchange, InfoChallengeRoundTripIsRememberedForTheNextInfo) {
  start({guarded("g")});
  auto first = run(pool_->info(at("g")));
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(requests("g"), (std::vector<std::string>{info_request(std::nullopt), info_request(kChallenge)}));
  const auto entry = pool_->cached_challenge(at("g"));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->challenge, kChallenge);
  EXPECT_TRUE(entry->info_needs_challenge);

  servers_->clear_arrivals();
  ASSERT_TRUE(run(pool_->info(at("g"))));
  EXPECT_EQ(requests("g"), std::vector<std::string>{info_request(kChallenge)});
}

TEST_F(Exchange, RulesChallengeDoesNotMakeInfoSendOne) {
  auto s = guarded("g");
  s.rules = {{"a", "1"}};
  start({s});
  auto rules = query("g", QueryKind::Rules);
  ASSERT_TRUE(rules) << rules.error().message();
  EXPECT_EQ(parse_rules(rules->payload), (RulesList{{"a", "1"}}));
  EXPECT_EQ(requests("g"), (std::vector<std::string>{rules_request(std::nullopt), rules_request(kChallenge)}));
  const auto entry = pool_->cached_challenge(at("g"));
  ASSERT_TRUE(entry);
  EXPECT_FALSE(entry->info_needs_challenge);

  // Were Info to send the challenge, the now open server would still answer;
  // the request log tells.
  servers_->clear_arrivals();
  servers_->update("g", [](ServerSpec& spec) { spec.challenge = ChallengeMode::None; });
  ASSERT_TRUE(run(pool_->info(at("g"))));
  EXPECT_EQ(requests("g"), std::vector<std::string>{info_request(std::nullopt)});
  // and a Rules exchange now sends the cached challenge with its first request
  servers_->clear_arrivals();
  ASSERT_TRUE(query("g", QueryKind::Rules));
  EXPECT_EQ(requests("g"), std::vector<std::string>{rules_request(kChallenge)});
}

TEST_F(Exchange, ServerThatKeepsChallengingFailsAfterThreeResends) {
  auto s = guarded("always");
  s.challenge = ChallengeMode::Always;
  start({s});
  auto reply = query("always", QueryKind::Info);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), QueryError::malformed("server keeps sending challenges"));
  EXPECT_EQ(requests("always").size(), 4u);
  EXPECT_FALSE(pool_->cached_challenge(at("always")));  // a failed exchange never writes the cache
}

TEST_F(Exchange, SilentServerGetsOneResendThenTimesOut) {
  auto s = server("mute");
  s.silent = true;
  start({s}, {100ms, 1});
  const auto t0 = Clock::now();
  auto reply = query("mute", QueryKind::Info);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), QueryError::timed_out());
  EXPECT_GE(Clock::now() - t0, 200ms);
  EXPECT_EQ(requests("mute").size(), 2u);
  EXPECT_FALSE(pool_->routes_replies_from(at("mute")));
}

TEST_F(Exchange, CachedChallengeIsDistrustedAfterATimeOut) {
  start({guarded("g")}, {100ms, 1});
  ASSERT_TRUE(query("g", QueryKind::Rules));
  servers_->update("g", [](ServerSpec& spec) { spec.silent = true; });
  servers_->clear_arrivals();
  auto reply = query("g", QueryKind::Rules);
  EXPECT_EQ(reply.error(), QueryError::timed_out());
  EXPECT_EQ(requests("g"), (std::vector<std::string>{rules_request(kChallenge), rules_request(std::nullopt)}));
}

TEST_F(Exchange, ReplacedCachedChallengeCountsAsAChallengeReply) {
  start({guarded("g")});
  ASSERT_TRUE(query("g", QueryKind::Rules));
  servers_->update("g", [](ServerSpec& spec) { spec.challenge_value = 77; });
  servers_->clear_arrivals();
  ASSERT_TRUE(query("g", QueryKind::Rules));
  EXPECT_EQ(requests("g"), (std::vector<std::string>{rules_request(kChallenge), rules_request(77)}));
  EXPECT_EQ(pool_->cached_challenge(at("g"))->challenge, 77);
}

TEST_F(Exchange, LateReplyToTheFirstSendCountsFromTheFirstSend) {
  auto s = server("slow");
  s.delay_ms = 170;  // after the first deadline (120 ms), before the second
  start({s}, {120ms, 1});
  auto reply = query("slow", QueryKind::Info);
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_GE(reply->ping, 170ms);
  EXPECT_LT(reply->ping, 280ms);  // the resend's reply would come at 290 ms
  EXPECT_EQ(requests("slow").size(), 2u);
}

TEST_F(Exchange, PingIsTheRoundTrip) {
  auto s = server("lag");
  s.delay_ms = 60;
  start({s}, {1s, 0});
  const auto before = std::chrono::steady_clock::now();
  auto reply = query("lag", QueryKind::Info);
  const auto took = std::chrono::steady_clock::now() - before;
  ASSERT_TRUE(reply);
  EXPECT_GE(reply->ping, 60ms);
  // Measured inside the call, not from anything earlier; a busy machine may stretch both alike.
  EXPECT_LE(reply->ping, took);
}

TEST_F(Exchange, PingOfAChallengedExchangeIsTheSmallerAttempt) {
  auto s = guarded("g");
  s.delay_ms = 40;
  start({s}, {1s, 0});
  const auto before = std::chrono::steady_clock::now();
  auto reply = query("g", QueryKind::Info);
  const auto took = std::chrono::steady_clock::now() - before;
  ASSERT_TRUE(reply);
  EXPECT_GE(reply->ping, 40ms);
  // The call held both attempts one after the other, so the smaller one is at most half of it;
  // their sum is not.
  EXPECT_LE(reply->ping, took / 2);
}

TEST_F(Exchange, StrayDatagramsAreIgnored) {
  auto s = server("noisy");
  s.rules = {{"k", "v"}};
  // another kind's late reply, garbage and a copy of the answer from another port
  s.strays = {ReplyForm::WrongType, ReplyForm::Garbage, ReplyForm::OtherPort};
  start({s});
  auto rules = query("noisy", QueryKind::Rules);
  ASSERT_TRUE(rules) << rules.error().message();
  EXPECT_EQ(static_cast<std::uint8_t>(rules->payload[0]), 0x45);
  auto info = run(pool_->info(at("noisy")));
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(requests("noisy").size(), 2u);
}

TEST_F(Exchange, RepliesThatNeverAnswerTimeOut) {
  struct Case {
    const char* name;
    ReplyForm reply;
  };
  const Case cases[] = {{"other-port", ReplyForm::OtherPort}, {"wrong-type", ReplyForm::WrongType}, {"garbage", ReplyForm::Garbage}};
  std::vector<ServerSpec> specs;
  for (const auto& c : cases) {
    auto s = server(c.name);
    s.reply = c.reply;
    specs.push_back(s);
  }
  start(specs, {60ms, 0});
  for (const auto& c : cases) EXPECT_EQ(query(c.name, QueryKind::Info).error(), QueryError::timed_out()) << c.name;
}

TEST_F(Exchange, DroppedFirstRequestIsAnsweredOnTheResend) {
  auto s = server("lossy");
  s.drop_first = 1;
  start({s}, {80ms, 1});
  auto reply = query("lossy", QueryKind::Info);
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_GE(reply->ping, 80ms);  // the clock runs from the first send
  EXPECT_EQ(requests("lossy").size(), 2u);
}

vornick::RulesList many_rules(int n) {
  vornick::RulesList rules;
  for (int i = 0; i < n; ++i) rules.emplace_back("rule" + std::to_string(i), std::string(40, static_cast<char>('a' + i % 26)));
  return rules;
}

TEST_F(Exchange, SplitRepliesInAnyOrder) {
  const auto rules = many_rules(60);  // about 3 KB
  struct Case {
    const char* name;
    std::optional<std::size_t> split;
    SplitOrder order;
    bool compressed;
    std::optional<QueryError> error;
  };
  const Case cases[] = {
      {"in-order", 700, SplitOrder::InOrder, false, std::nullopt},
      {"reversed", 700, SplitOrder::Reversed, false, std::nullopt},
      {"duplicated", 500, SplitOrder::Duplicated, false, std::nullopt},
      {"oversized", std::nullopt, SplitOrder::InOrder, false, std::nullopt},  // one 3 KB datagram
      {"missing", 700, SplitOrder::Missing, false, QueryError::timed_out()},
      {"too-many", 700, SplitOrder::TooMany, false, QueryError::timed_out()},
      {"count-changed", 700, SplitOrder::CountChanged, false, QueryError::timed_out()},
      {"compressed", 700, SplitOrder::InOrder, true, QueryError::unsupported("bzip2-compressed split reply")},
  };
  std::vector<ServerSpec> specs;
  for (const auto& c : cases) {
    auto s = server(c.name);
    s.rules = rules;
    s.split_size = c.split;
    s.split_order = c.order;
    s.compressed = c.compressed;
    specs.push_back(s);
  }
  start(specs, {80ms, 0});
  for (const auto& c : cases) {
    auto reply = query(c.name, QueryKind::Rules);
    if (c.error) {
      ASSERT_FALSE(reply) << c.name;
      EXPECT_EQ(reply.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(reply) << c.name << ": " << reply.error().message();
      EXPECT_EQ(parse_rules(reply->payload), rules) << c.name;
    }
  }
}

TEST_F(Exchange, ModListTravelsInSplitRules) {
  tarnwick::fake::ModBlob blob;
  blob.dlc_mask = 0x0005;
  blob.dlc_hashes = {1, 2};
  for (int i = 0; i < 40; ++i) blob.mods.push_back({static_cast<std::uint32_t>(i), 1559212036ULL + i, "Mod number " + std::to_string(i), {}});
  blob.description = "Welcome";
  auto s = guarded("modded");
  s.rules = {{"dayzmod", "1"}};
  for (auto& r : tarnwick::fake::mod_chunk_rules(tarnwick::fake::escape_mod_blob(tarnwick::fake::encode_mod_blob(blob)), 127)) {
    s.rules.push_back(r);
  }
  s.split_size = 600;
  s.split_order = SplitOrder::Reversed;
  start({s});
  auto reply = query("modded", QueryKind::Rules);
  ASSERT_TRUE(reply) << reply.error().message();
  auto pairs = parse_rules(reply->payload);
  ASSERT_TRUE(pairs);
  auto list = decode_mod_chunks(*pairs);
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->complete);
  ASSERT_EQ(list->mods.size(), 40u);
  EXPECT_EQ(list->mods[39].id, 1559212036ULL + 39);
  EXPECT_EQ(list->dlc_hashes, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(list->description, "Welcome");
}

TEST_F(Exchange, Ipv6IsRefusedBeforeAnythingIsSent) {
  start({server("open")});
  auto reply = run(pool_->query(Endpoint(asio::ip::make_address("::1"), 27016), QueryKind::Info));
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message(), "unsupported: the query pool is IPv4 only");
}

TEST_F(Exchange, TheSentNoticeComesOnceAfterTheFirstRequestAndNeverForARefusal) {
  auto mute = server("mute");
  mute.silent = true;
  start({guarded("g"), mute}, {100ms, 1});
  struct Case {
    Endpoint address;
    std::size_t requests;
    int notices;
  };
  const Case cases[] = {
      {at("g"), 2, 1},     // the request, then again with the challenge
      {at("mute"), 2, 1},  // the request and its resend
      {Endpoint(asio::ip::make_address("::1"), 27016), 0, 0},
  };
  for (const auto& c : cases) {
    servers_->clear_arrivals();
    int notices = 0;
    std::size_t requests_at_notice = 0;
    (void)run(pool_->query(c.address, QueryKind::Info, [&] {
      ++notices;
      requests_at_notice = servers_->arrivals().size();
    }));
    EXPECT_EQ(notices, c.notices) << c.address;
    if (c.notices) {
      EXPECT_EQ(servers_->arrivals().size(), c.requests) << c.address;
      EXPECT_LE(requests_at_notice, 1u) << "told before the second request left";
    }
  }
}

TEST_F(Exchange, OneExchangePerAddressAtATime) {
  auto s = server("busy");
  s.delay_ms = 80;
  start({s});
  std::optional<Result> first, second;
  asio::co_spawn(io_, pool_->query(at("busy"), QueryKind::Info), [&](std::exception_ptr, Result r) { first = r; });
  asio::co_spawn(io_, pool_->query(at("busy"), QueryKind::Rules), [&](std::exception_ptr, Result r) { second = r; });
  while (!first || !second) io_.run_one();
  ASSERT_TRUE(*first);
  ASSERT_TRUE(*second);
  EXPECT_EQ(static_cast<std::uint8_t>((*first)->payload[0]), 0x49);
  EXPECT_EQ(static_cast<std::uint8_t>((*second)->payload[0]), 0x45);
  const auto log = arrivals("busy");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_GE(log[1].at - log[0].at, 80ms);  // the second waited for the first answer
  EXPECT_FALSE(pool_->holds_address_lock(at("busy")));
}

TEST_F(Exchange, AbandonedWhileWaitingForTheReplyUndoesItsRegistration) {
  auto s = server("mute");
  s.silent = true;
  start({s}, {5s, 0});
  asio::cancellation_signal cancel;
  std::optional<Result> result;
  asio::co_spawn(io_, pool_->query(at("mute"), QueryKind::Info),
                 asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr, Result r) { result = r; }));
  while (arrivals("mute").empty()) io_.run_one_for(10ms);
  io_.poll();
  EXPECT_TRUE(pool_->routes_replies_from(at("mute")));
  cancel.emit(asio::cancellation_type::terminal);
  while (!result) io_.run_one();
  ASSERT_FALSE(*result);
  EXPECT_FALSE(pool_->routes_replies_from(at("mute")));
  EXPECT_FALSE(pool_->holds_address_lock(at("mute")));

  // a new call for the address proceeds at once
  servers_->update("mute", [](ServerSpec& spec) { spec.silent = false; });
  EXPECT_TRUE(run(pool_->info(at("mute"))));
}

TEST_F(Exchange, AbandonedByARacingDeadline) {
  using namespace asio::experimental::awaitable_operators;
  auto s = server("mute");
  s.silent = true;
  start({s}, {120s, 0});
  const Endpoint ep = at("mute");
  const QueryPool pool = *pool_;
  const auto t0 = Clock::now();
  auto outcome = run([&]() -> asio::awaitable<int> {
    asio::steady_timer deadline(co_await asio::this_coro::executor, 50ms);
    auto r = co_await (pool.query(ep, QueryKind::Info) || deadline.async_wait(asio::use_awaitable));
    co_return static_cast<int>(r.index());
  }());
  EXPECT_EQ(outcome, 1);
  EXPECT_LT(Clock::now() - t0, 60s) << "the racing deadline ends it, not the pool's time-out";
  EXPECT_FALSE(pool_->routes_replies_from(ep));
  EXPECT_FALSE(pool_->holds_address_lock(ep));
}

TEST_F(Exchange, AbandonedWhileQueuedForTheAddress) {
  auto s = server("mute");
  s.silent = true;
  start({s}, {200ms, 0});
  asio::cancellation_signal cancel;
  std::optional<Result> first, second;
  asio::co_spawn(io_, pool_->query(at("mute"), QueryKind::Info), [&](std::exception_ptr, Result r) { first = r; });
  asio::co_spawn(io_, pool_->query(at("mute"), QueryKind::Rules),
                 asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr, Result r) { second = r; }));
  io_.poll();
  cancel.emit(asio::cancellation_type::terminal);
  while (!second) io_.run_one();
  EXPECT_FALSE(*second);
  EXPECT_TRUE(pool_->holds_address_lock(at("mute")));  // the first still holds it
  while (!first) io_.run_one();
  EXPECT_EQ(first->error(), QueryError::timed_out());
  EXPECT_FALSE(pool_->holds_address_lock(at("mute")));
  EXPECT_EQ(requests("mute"), std::vector<std::string>{info_request(std::nullopt)});  // the abandoned one sent nothing
}

TEST_F(Exchange, ServersOnManySocketsAndPortsOfOneHost) {
  std::vector<ServerSpec> specs;
  for (int i = 0; i < 40; ++i) specs.push_back(server("s" + std::to_string(i)));
  start(specs, {500ms, 1}, 4);
  int done = 0, ok = 0;
  for (int i = 0; i < 40; ++i) {
    asio::co_spawn(io_, pool_->info(at("s" + std::to_string(i))), [&, i](std::exception_ptr, std::expected<InfoQueryReply, QueryError> r) {
      ++done;
      if (r && r->info.name == "s" + std::to_string(i)) ++ok;
    });
  }
  while (done < 40) io_.run_one();
  EXPECT_EQ(ok, 40);
}

}  // namespace
}  // namespace vornick::test

namespace vornick::test {
namespace {

TEST_F(Exchange, ManyExchangesOnAMultiThreadedRuntime) {
  std::vector<ServerSpec> specs;
  for (int i = 0; i < 30; ++i) {
    auto s = i % 3 == 0 ? guarded("m" + std::to_string(i)) : server("m" + std::to_string(i));
    if (i % 5 == 0) s.strays = {ReplyForm::WrongType};
    if (i % 7 == 0) {
      s.rules = many_rules(40);
      s.split_size = 500;
      s.split_order = SplitOrder::Reversed;
    }
    specs.push_back(s);
  }
  start(specs, {1s, 1}, 3);
  std::atomic<int> done = 0, ok = 0;
  constexpr int kExchanges = 600;
  for (int n = 0; n < kExchanges; ++n) {
    const auto name = "m" + std::to_string(n % 30);
    const auto kind = n % 2 ? QueryKind::Rules : QueryKind::Info;
    asio::co_spawn(io_, pool_->query(at(name), kind), [&, kind](std::exception_ptr, Result r) {
      if (r && static_cast<std::uint8_t>(r->payload[0]) == reply_type_byte(kind)) ++ok;
      if (++done == kExchanges) io_.stop();
    });
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back([this] { io_.run(); });
  for (auto& t : threads) t.join();
  io_.restart();
  EXPECT_EQ(ok.load(), kExchanges);
  for (int i = 0; i < 30; ++i) {
    EXPECT_FALSE(pool_->routes_replies_from(at("m" + std::to_string(i))));
    EXPECT_FALSE(pool_->holds_address_lock(at("m" + std::to_string(i))));
  }
}

}  // namespace
}  // namespace vornick::test
