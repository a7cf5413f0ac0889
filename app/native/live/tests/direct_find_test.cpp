// Finding a server from a typed address: the accepted forms, the ports
// asked, which answer is taken, and what is remembered.
#include <gtest/gtest.h>

#include "live/direct_find.hpp"
#include "live/tests/fake_live.hpp"

namespace tarnwick::live {
namespace {

using namespace testing;

TEST(TypedAddress, AcceptedFormsAndRefusals) {
  struct Case {
    const char* text;
    std::optional<TypedAddress> want;
  };
  // The literal before "dayz" is split in two because a hex escape takes every hex digit that
  // follows, and the "d" would become part of it.
  const Case cases[] = {
      {"123.45.67.89:2302", TypedAddress{"123.45.67.89", 2302}},
      {"  123.45.67.89:2302 \t", TypedAddress{"123.45.67.89", 2302}},
      {"\xE3\x80\x80" "dayz.example.net\xC2\xA0", TypedAddress{"dayz.example.net", std::nullopt}},
      {"host-1.example:+2302", TypedAddress{"host-1.example", 2302}},
      {"123.45.67.89:0002302", TypedAddress{"123.45.67.89", 2302}},
      {"1.2.3.4:65535", TypedAddress{"1.2.3.4", 65535}},
      {"01.2.3.4", TypedAddress{"01.2.3.4", std::nullopt}},
      {":2302", std::nullopt},
      {"1.2.3.4:", std::nullopt},
      {"1.2.3.4:0", std::nullopt},
      {"1.2.3.4:65536", std::nullopt},
      {"1.2.3.4:99999999999999999999", std::nullopt},
      {"1.2.3.4:-2302", std::nullopt},
      {"1.2.3.4:+", std::nullopt},
      {"1.2.3.4:++2302", std::nullopt},
      {"1.2.3.4:23 02", std::nullopt},
      {"my host:2302", std::nullopt},
      {"my_host:2302", std::nullopt},
      {"[2001:db8::1]:2302", std::nullopt},
      {"2001:db8::1", std::nullopt},
      {"d\xC3\xA4yz.example", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = parse_typed_address(c.text);
    if (c.want) EXPECT_EQ(got, *c.want) << c.text;
    else EXPECT_EQ(got, std::unexpected(std::string(kTypeAddressText))) << c.text;
  }
}

// The order is the typed port, the next two, the typed port plus 24714, then 27016. A port above
// 65535 is left out and a repeated one is kept once: 2302 + 24714 is 27016 already, 40821 just
// reaches 65535, and 40822 would give 65536. Without a typed port the list is 27016, then 2303.
TEST(QueryPortCandidates, TypedPortItsNeighboursTheOffsetAndTheDefault) {
  using Ports = std::vector<std::uint16_t>;
  struct Case {
    std::optional<std::uint16_t> port;
    Ports want;
  };
  const Case cases[] = {
      {2302, {2302, 2303, 2304, 27016}},
      {2402, {2402, 2403, 2404, 27116, 27016}},
      {27016, {27016, 27017, 27018, 51730}},
      {27014, {27014, 27015, 27016, 51728}},
      {40821, {40821, 40822, 40823, 65535, 27016}},
      {40822, {40822, 40823, 40824, 27016}},
      {50000, {50000, 50001, 50002, 27016}},
      {65534, {65534, 65535, 27016}},
      {65535, {65535, 27016}},
      {std::nullopt, {27016, 2303}},
  };
  for (const auto& c : cases) EXPECT_EQ(query_port_candidates(c.port), c.want) << c.port.value_or(0);
}

// The game port is a parameter because choose_answer compares it with the typed port; the name
// tells two replies apart.
vornick::InfoQueryReply dayz_reply(std::uint16_t game_port, const std::string& name = "srv") {
  auto info = tarnwick::fake::default_info(name);
  info.game_port = game_port;
  return {info, std::chrono::milliseconds(30)};
}

// Both the id and the folder are changed, since either one alone would still pass as DayZ.
vornick::InfoQueryReply other_game_reply() {
  auto r = dayz_reply(27015);
  r.info.game_id = 730;
  r.info.folder = "csgo";
  return r;
}

// Either sign is enough by itself: the id with a foreign folder, or the folder in any letter case
// with a foreign or absent id. The folder must match as a whole, so "dayz2" fails. A reply without
// a game port is refused even when its id fits. The changes build up on the same two objects, so
// the order of the steps matters.
TEST(DayzAnswer, GameIdOrFolderAndAlwaysAGamePort) {
  auto by_id = dayz_reply(2302).info;
  by_id.folder = "other";
  EXPECT_TRUE(is_dayz_answer(by_id));
  by_id.game_port.reset();
  EXPECT_FALSE(is_dayz_answer(by_id)) << "no game port";
  auto by_folder = dayz_reply(2302).info;
  by_folder.game_id = 4242;
  by_folder.folder = "DayZ";
  EXPECT_TRUE(is_dayz_answer(by_folder));
  by_folder.folder = "dayz2";
  EXPECT_FALSE(is_dayz_answer(by_folder));
  by_folder.game_id.reset();
  by_folder.folder = "DAYZ";
  EXPECT_TRUE(is_dayz_answer(by_folder));
}

// The wanted value is an index into the answers or the error text. A DayZ reply on the typed port
// wins outright, even with game port 2300 while 27016 reports the typed 2302. Otherwise the reply
// whose game port equals the typed one is taken, here index 3. The text about another game appears
// only when no DayZ server replied at all; a DayZ reply with the wrong game port, 2309, gives the
// "no answer" text.
TEST(ChooseAnswer, QueryPortFirstThenGamePortElseTheRightFailure) {
  const std::string no_answer_port =
      "No DayZ server answered at 1.2.3.4:2302. Check the address. If the server is on, try its query port.";
  const std::string no_answer_host =
      "No DayZ server answered at 1.2.3.4. Check the address. If the server is on, try its query port.";
  const std::string not_dayz(kNotDayzText);
  auto answers = [](std::vector<std::pair<std::uint16_t, std::optional<vornick::InfoQueryReply>>> list) {
    std::vector<ProbeAnswer> out;
    for (auto& [port, reply] : list) out.push_back({port, reply});
    return out;
  };
  const TypedAddress typed{"1.2.3.4", 2302};
  const TypedAddress bare{"1.2.3.4", std::nullopt};
  struct Case {
    const char* what;
    TypedAddress typed;
    std::vector<ProbeAnswer> answers;
    std::expected<std::size_t, std::string> want;
  };
  const Case cases[] = {
      {"typed port is the query port", typed,
       answers({{2302, dayz_reply(2300)}, {2303, std::nullopt}, {2304, std::nullopt}, {27016, dayz_reply(2302)}}), 0},
      {"typed port is a game port", typed,
       answers({{2302, std::nullopt}, {2303, dayz_reply(2309)}, {2304, std::nullopt}, {27016, dayz_reply(2302)}}), 3},
      {"DayZ answers, none with the port", typed,
       answers({{2302, std::nullopt}, {2303, dayz_reply(2309)}, {2304, other_game_reply()}, {27016, std::nullopt}}),
       std::unexpected(no_answer_port)},
      {"nothing answered", typed,
       answers({{2302, std::nullopt}, {2303, std::nullopt}, {2304, std::nullopt}, {27016, std::nullopt}}),
       std::unexpected(no_answer_port)},
      {"only another game", typed,
       answers({{2302, other_game_reply()}, {2303, std::nullopt}, {2304, std::nullopt}, {27016, std::nullopt}}),
       std::unexpected(not_dayz)},
      {"no port: the first DayZ answer", bare, answers({{27016, dayz_reply(2302)}, {2303, dayz_reply(2302)}}), 0},
      {"no port: a later one", bare, answers({{27016, other_game_reply()}, {2303, dayz_reply(2302)}}), 1},
      {"no port: nothing", bare, answers({{27016, std::nullopt}, {2303, std::nullopt}}),
       std::unexpected(no_answer_host)},
      {"no port: another game", bare, answers({{27016, std::nullopt}, {2303, other_game_reply()}}),
       std::unexpected(not_dayz)},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_answer(c.typed, c.answers), c.want) << c.what;
}

// A resolver that knows a few names and records what it was asked.
struct FakeResolver {
  std::map<std::string, asio::ip::address_v4> names;
  // Shared, so that what the resolver records through its copy of the pointer can be read here
  // afterwards.
  std::shared_ptr<std::vector<std::string>> asked = std::make_shared<std::vector<std::string>>();
  HostResolver get() {
    // The names are copied when get() is called, so a test must add them before its find. The
    // coroutine reads both captures through the lambda object, which therefore has to live until
    // the coroutine ends.
    return [names = names, asked = asked](std::string host) -> asio::awaitable<std::optional<asio::ip::address_v4>> {
      asked->push_back(host);
      auto it = names.find(host);
      if (it == names.end()) co_return std::nullopt;
      co_return it->second;
    };
  }
};

// Runs direct_find against the fake clock and pool. find() drives the coroutine with f.run()
// before it reads the result, so a test can check the state as soon as it returns.
struct DirectFindTest : ::testing::Test {
  std::expected<DirectFound, std::string> find(const std::string& text) {
    auto got = f.spawn(direct_find(f.state, text, resolver.get()));
    f.run();
    return got->value();
  }
  // Keyed by address and port together, so other ports of the same host stay silent. Only the info
  // is stored; the reply's 30 ms are dropped.
  void serve(const std::string& key, vornick::InfoQueryReply reply) { f.pool->infos[addr(key)] = reply.info; }
  std::size_t direct_size() { return f.state->lock()->direct.size(); }

  FakeLive f;
  FakeResolver resolver;
};

// The typed port 2302 is silent, and the one reply comes from 27016 with game port 2302. The key
// must therefore carry the query port, not the typed one.
TEST_F(DirectFindTest, AGamePortFindsTheServerOnItsQueryPortAllProbesAtOnceUnpaced) {
  serve("192.168.7.20:27016", dayz_reply(2302, "Private one"));
  // Paused and a busy gate do not hold a find back.
  f.state->game_running = true;
  // The temporary lock ends with this statement, so the find can take the same mutex. Had a probe
  // waited at the gate, its start time below would be an hour late.
  f.state->lock()->next_start = f.clock->now() + 1h;
  auto found = find(" 192.168.7.20:2302 ");
  ASSERT_TRUE(found) << found.error();
  // Comparing the printed text also fixes the order of the members. The 42 ms are the round trip
  // expected from the fake pool.
  EXPECT_EQ(to_json(*found).dump(),
            R"({"key":"192.168.7.20:27016","ip":"192.168.7.20","gamePort":2302,"queryPort":27016,"info":)" +
                to_json(build_server_info("192.168.7.20:27016", dayz_reply(2302, "Private one").info, 42ms)).dump() +
                "}");
  std::vector<Address> asked;
  for (const auto& s : f.pool->starts) {
    EXPECT_EQ(s.at, f.clock->start()) << "every probe starts at once";
    asked.push_back(s.address);
  }
  // Four probes rather than five, as 2302 + 24714 and the default port are the same.
  EXPECT_EQ(asked, (std::vector<Address>{addr("192.168.7.20:2302"), addr("192.168.7.20:2303"),
                                         addr("192.168.7.20:2304"), addr("192.168.7.20:27016")}));
  EXPECT_TRUE(resolver.asked->empty()) << "an IPv4 address is not resolved";
  // No query time is recorded, so a find does not delay a later scheduled query of the address.
  EXPECT_TRUE(f.state->lock()->last_queried.empty());
  EXPECT_TRUE(f.emitted.empty());

  // Found: its key is accepted from now on, though the address is private.
  f.state->game_running = false;
  EXPECT_TRUE(f.state->resolve_server_key("192.168.7.20:27016"));
  // Only the address that answered is remembered. The typed game port is still a private address
  // that was not found, so its key is refused.
  EXPECT_FALSE(f.state->resolve_server_key("192.168.7.20:2302"));
}

// Both ports answer as DayZ with the same game port, and none was typed, so the order of the
// candidates decides: 27016 comes before 2303. The key holds the resolved address instead of the
// host name, and the name is looked up once for both probes.
TEST_F(DirectFindTest, AHostNameResolvesToItsFirstIPv4AddressAndTheDefaultPortWins) {
  resolver.names["dayz.example.net"] = asio::ip::make_address_v4("192.168.7.21");
  serve("192.168.7.21:27016", dayz_reply(2302, "Default"));
  serve("192.168.7.21:2303", dayz_reply(2302, "Other"));
  auto found = find("dayz.example.net");
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->key, "192.168.7.21:27016");
  EXPECT_EQ(found->info.name, "Default");
  EXPECT_EQ(*resolver.asked, std::vector<std::string>{"dayz.example.net"});
}

// The cases stop at different stages: reading the text, resolving the name, getting no fitting
// reply, and getting one from another game. None may add to the found set, which is checked once
// after all of them.
TEST_F(DirectFindTest, FailuresNameWhatWasTypedAndLeaveTheFoundSetAlone) {
  // This server is reached as the neighbour of the typed 2302, but reports game port 2309 and so
  // does not match.
  serve("192.168.7.22:2303", dayz_reply(2309));
  f.pool->infos[addr("192.168.7.23:27016")] = other_game_reply().info;
  // Only the beginning of a long input comes back in the message.
  const std::string megabyte(1 << 20, 'a');
  const std::string long_name = std::string(90, 'b') + ".example";
  // The name has 98 characters and must resolve, so that its case gets past the lookup and shows
  // the shortened host followed by the typed port. Nothing is served at its address.
  resolver.names[long_name] = asio::ip::make_address_v4("192.168.7.24");
  // Exactly at the limit: 64 characters come back whole, and only longer input is cut and given an
  // ellipsis.
  const std::string sixty_four(64, 'c');
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {megabyte, "Couldn't find " + std::string(64, 'a') + "…. Check the address."},
      {megabyte + ":2302", "Couldn't find " + std::string(64, 'a') + "…. Check the address."},
      {sixty_four, "Couldn't find " + sixty_four + ". Check the address."},
      {long_name + ":2302", "No DayZ server answered at " + std::string(64, 'b') +
                                "…:2302. Check the address. If the server is on, try its query port."},
      {"nowhere.example", "Couldn't find nowhere.example. Check the address."},
      {"nowhere.example:2302", "Couldn't find nowhere.example. Check the address."},
      {"192.168.7.22:2302",
       "No DayZ server answered at 192.168.7.22:2302. Check the address. If the server is on, try its query port."},
      {"192.168.7.24",
       "No DayZ server answered at 192.168.7.24. Check the address. If the server is on, try its query port."},
      {"192.168.7.23", "Something answered there, but it isn't a DayZ server."},
      {"192.168.7.22:", "Type the address like 123.45.67.89:2302."},
  };
  // The label is cut as well, or a failure would print the megabyte of text.
  for (const auto& c : cases) EXPECT_EQ(find(c.text), std::unexpected(c.error)) << c.text.substr(0, 80);
  EXPECT_EQ(direct_size(), 0u);
}

// With no pool no question can be sent, yet the user gets the ordinary "no answer" text, without
// the pool's own "no sockets".
TEST_F(DirectFindTest, AFailedPoolMakesEveryProbeSilent) {
  f.pool_error = vornick::QueryError::io(std::string("no sockets"));
  EXPECT_EQ(find("192.168.7.25:2302"),
            std::unexpected(std::string(
                "No DayZ server answered at 192.168.7.25:2302. Check the address. If the server is on, try its query port.")));
  EXPECT_EQ(direct_size(), 0u);
}

}  // namespace
}  // namespace tarnwick::live
