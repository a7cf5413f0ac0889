// The live commands through the dispatcher, on the application's runtime;
// the found server is a fake game server on loopback.
#include <gtest/gtest.h>

#include <thread>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "fake_servers.hpp"
#include "testing/test_app.hpp"

namespace tarnwick::live {
namespace {

using namespace std::chrono_literals;
using tarnwick::testing::TestApp;
using Result = std::pair<std::string, std::string>;

Result error(std::string_view text) { return {"error", std::string(text)}; }

// Either flag alone is enough for a pause: game_running is set for the first half, then cleared
// before window_minimised is set.
TEST(LiveCommands, WhilePausedTheKeysAreStillCountedAndEveryCommandHoldsBack) {
  TestApp t;
  auto& live = *t.app.state()->live_state;
  live.game_running = true;
  EXPECT_EQ(t.call("live_visible", R"({"keys":["8.8.4.4:27016","192.168.1.5:2302","junk"],"forced":true})"),
            Result("value", "null"));
  // Counting parses the keys but does not ask whether a server may be queried: the private address
  // is kept, and only the text that is no address is dropped.
  const auto saw = t.app.state()->counts_state->record().saw;
  EXPECT_TRUE(saw.contains("8.8.4.4:27016"));
  EXPECT_TRUE(saw.contains("192.168.1.5:2302"));
  EXPECT_FALSE(saw.contains("junk"));
  // The call was forced, yet it neither began a round nor marked a server, so a pause wins over
  // `forced`.
  EXPECT_EQ(live.generation.load(), 0u);
  EXPECT_TRUE(live.lock()->last_queried.empty());

  EXPECT_EQ(t.call("live_selected", R"({"key":"8.8.4.4:27016"})"), Result("value", "false"));
  EXPECT_EQ(t.call("live_refresh", R"({"key":"8.8.4.4:27016"})"), error(kPausedText));
  EXPECT_EQ(t.call("server_details", R"({"key":"8.8.4.4:27016","fresh":false})"), error(kPausedText));
  live.game_running = false;
  live.window_minimised = true;
  EXPECT_EQ(t.call("live_refresh", R"({"key":"8.8.4.4:27016"})"), error(kPausedText));
  // A refused command leaves no mark, so the pause does not use up the time after which a server
  // is due again.
  EXPECT_TRUE(live.lock()->last_queried.empty());
  EXPECT_TRUE(t.shell.events().empty());
}

// An empty list counts as a call too, which is why two calls give 2: raising the generation is how
// a newer call ends an older round.
TEST(LiveCommands, UnpausedEveryCallOfLiveVisibleRaisesTheGeneration) {
  TestApp t;
  auto& live = *t.app.state()->live_state;
  // Documentation addresses: counted, never scheduled, nothing sent.
  EXPECT_EQ(t.call("live_visible", R"({"keys":["192.0.2.10:2303"],"forced":false})"), Result("value", "null"));
  EXPECT_EQ(t.call("live_visible", R"({"keys":[],"forced":false})"), Result("value", "null"));
  EXPECT_EQ(live.generation.load(), 2u);
  EXPECT_TRUE(live.lock()->last_queried.empty());
  EXPECT_EQ(t.call("live_visible", R"({"keys":"192.0.2.10:2303","forced":false})").first, "error");
}

// Fake game servers on a loopback address of their own, answering on their
// own thread.
class LoopbackServers {
 public:
  // The servers start before the thread does, so a failed start throws while there is nothing to
  // join; the destructor of this class does not run after a throw from here.
  explicit LoopbackServers(std::vector<fake::ServerSpec> specs) : servers_(io_, fake::Scenario{std::move(specs)}) {
    auto started = servers_.start();
    if (!started) throw std::runtime_error(started.error());
    thread_ = std::thread([this] { io_.run(); });
  }
  // The order matters: the guard has to go before the join, or io_.run() would keep waiting for
  // work and the join would never return.
  ~LoopbackServers() {
    servers_.stop();
    work_.reset();
    thread_.join();
  }
  fake::FakeServers& servers() { return servers_; }

 private:
  // Declared before the guard and the servers because both use it, so it is destroyed after them.
  asio::io_context io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_{io_.get_executor()};
  fake::FakeServers servers_;
  std::thread thread_;
};

fake::ServerSpec dayz_server(const std::string& name, const std::string& address, std::uint16_t port,
                             std::uint16_t game_port) {
  fake::ServerSpec s;
  s.name = name;
  s.address = address;
  s.port = port;
  s.info = fake::default_info(name);
  s.info.game_port = game_port;
  s.info.players = 17;
  s.challenge = fake::ChallengeMode::Required;
  fake::ModBlob blob;
  blob.mods = {{1, 1559212036, "CF", {}}, {2, 1828439124, "VPPAdminTools", {}}};
  blob.description = "Welcome to the loopback";
  s.rules = {{"dayzmod", "1"}};
  for (auto& r : fake::mod_chunk_rules(fake::escape_mod_blob(fake::encode_mod_blob(blob)), 96))
    s.rules.push_back(std::move(r));
  return s;
}

TEST(LiveCommands, AServerFoundOnItsGamePortIsThenRefreshedAndItsModsRead) {
  // Silent neighbours on the other candidate ports are simply not there: the
  // system answers them with port-unreachable, which the probes ride out.
  LoopbackServers fakes({dayz_server("private", "127.77.0.1", 27016, 2302)});
  TestApp t;
  auto& live = *t.app.state()->live_state;
  live.pool_config.timeout = 250ms;  // read when the pool is made on first use

  // Until direct_find has found the server its private address is refused; the same two commands
  // succeed further down, so the calls cannot be reordered.
  EXPECT_EQ(t.call("live_refresh", R"({"key":"127.77.0.1:27016"})"), error(kNotPublicText));
  EXPECT_EQ(t.call("server_details", R"({"key":"127.77.0.1:27016","fresh":false})"), error(kNotPublicText));

  // The text names the game port 2302, but the key in the answer carries the query port 27016, and
  // the later commands need that key.
  auto [kind, found] = t.call("direct_find", R"({"text":"127.77.0.1:2302"})");
  ASSERT_EQ(kind, "value") << found;
  auto j = nlohmann::json::parse(found);
  EXPECT_EQ(j["key"], "127.77.0.1:27016");
  EXPECT_EQ(j["ip"], "127.77.0.1");
  EXPECT_EQ(j["gamePort"], 2302);
  EXPECT_EQ(j["queryPort"], 27016);
  EXPECT_EQ(j["info"]["name"], "private");
  EXPECT_EQ(j["info"]["players"], 17);
  EXPECT_EQ(j["info"]["ok"], true);
  // Pins the number of fields, so one added to or lost from the JSON shows up even if no line here
  // names it.
  EXPECT_EQ(j["info"].size(), 15u);

  auto [rkind, refreshed] = t.call("live_refresh", R"({"key":"127.77.0.1:27016"})");
  ASSERT_EQ(rkind, "value") << refreshed;
  EXPECT_EQ(nlohmann::json::parse(refreshed)["name"], "private");

  auto [dkind, details] = t.call("server_details", R"({"key":"127.77.0.1:27016","fresh":false})");
  ASSERT_EQ(dkind, "value") << details;
  EXPECT_EQ(details,
            R"({"key":"127.77.0.1:27016","description":"Welcome to the loopback","mods":[{"id":1559212036,"name":"CF"},)"
            R"({"id":1828439124,"name":"VPPAdminTools"}],"complete":true})");
  // Counts the rules requests that reached the server: in the Source query protocol four 0xFF
  // bytes come first and the fifth is the request type, 'V' for rules.
  const auto rules_requests = [&] {
    int n = 0;
    for (const auto& a : fakes.servers().arrivals("private")) n += !a.bytes.empty() && a.bytes.size() > 4 && a.bytes[4] == 'V';
    return n;
  };
  // Taken as a starting count rather than assumed to be 1, because a server that demands a
  // challenge can be sent more than one request for a single answer.
  const int asked = rules_requests();
  EXPECT_EQ(t.call("server_details", R"({"key":"127.77.0.1:27016","fresh":false})"), Result("value", details));
  EXPECT_EQ(rules_requests(), asked) << "the stored answer is reused";

  // A private server is never scheduled for the rows, even once found.
  EXPECT_EQ(t.call("live_selected", R"({"key":"127.77.0.1:27016"})"), Result("value", "false"));
  EXPECT_TRUE(t.shell.events().empty());
}

}  // namespace
}  // namespace tarnwick::live
