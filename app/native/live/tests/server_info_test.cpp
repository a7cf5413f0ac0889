// The live record of a server built from its reply, and the short error texts.
#include <gtest/gtest.h>

#include <cmath>

#include "fake_servers.hpp"
#include "live/server_info.hpp"

namespace tarnwick::live {
namespace {

using namespace std::chrono_literals;

vornick::InfoReply reply_with_keywords(std::optional<std::string> keywords) {
  auto reply = tarnwick::fake::default_info("Srv");
  reply.players = 12;
  reply.max_players = 60;
  reply.visibility = true;
  reply.keywords = std::move(keywords);
  return reply;
}

TEST(BuildServerInfo, PingIsWholeMillisecondsCappedAt9999) {
  struct Case {
    std::chrono::nanoseconds rtt;
    std::uint32_t ping;
  };
  const Case cases[] = {{45900us, 45}, {999999ns, 0}, {9999ms, 9999}, {10s, 9999}, {12300ms, 9999},
                        {std::chrono::nanoseconds::max(), 9999}};
  for (const auto& c : cases)
    EXPECT_EQ(build_server_info("k", reply_with_keywords(""), c.rtt).ping, c.ping) << c.rtt.count();
}

TEST(BuildServerInfo, KeywordsGiveQueueTimeAccelerationsAndFirstPerson) {
  struct Case {
    std::optional<std::string> keywords;
    const char* json;  // the members that come from the keywords
  };
  const Case cases[] = {
      {"no3rd,lqs3,etm4.000000,entm0.5,7:05",
       R"("queue":3,"time":"07:05","dayAccel":4.0,"nightAccel":0.5,"firstPerson":true)"},
      {"battleye,12:30", R"("queue":null,"time":"12:30","dayAccel":null,"nightAccel":null,"firstPerson":false)"},
      {std::nullopt, R"("queue":null,"time":null,"dayAccel":null,"nightAccel":null,"firstPerson":false)"},
      {"etmnan,entminf,25:99,lqs", R"("queue":null,"time":null,"dayAccel":null,"nightAccel":null,"firstPerson":false)"},
      {"etm0.1", R"("queue":null,"time":null,"dayAccel":0.1,"nightAccel":null,"firstPerson":false)"},
  };
  for (const auto& c : cases) {
    auto j = to_json(build_server_info("8.8.4.4:27016", reply_with_keywords(c.keywords), 45ms));
    const std::string picked = nlohmann::ordered_json{{"queue", j["queue"]},           {"time", j["time"]},
                                                      {"dayAccel", j["dayAccel"]},     {"nightAccel", j["nightAccel"]},
                                                      {"firstPerson", j["firstPerson"]}}
                                   .dump();
    EXPECT_EQ(picked, "{" + std::string(c.json) + "}") << c.keywords.value_or("(none)");
  }
}

TEST(BuildServerInfo, CarriesTheReplysNamesCountsVersionAndPasswordFlagInTheFifteenMembers) {
  auto reply = reply_with_keywords("lqs0,08:30");
  reply.version = "";
  auto j = to_json(build_server_info("8.8.4.4:27016", reply, 42ms));
  EXPECT_EQ(j.dump(),
            R"({"key":"8.8.4.4:27016","ok":true,"error":null,"ping":42,"players":12,"maxPlayers":60,"queue":0,)"
            R"("time":"08:30","dayAccel":null,"nightAccel":null,"version":"","name":"Srv","map":"chernarusplus",)"
            R"("firstPerson":false,"password":true})");
}

TEST(QueryErrorText, ShortTextsAndMessagesCutToEightyCharacters) {
  const std::string long_ascii(100, 'x');
  std::string long_accented;
  for (int i = 0; i < 90; ++i) long_accented += "\xC3\xA9";  // é, two bytes each
  struct Case {
    vornick::QueryError error;
    std::string text;
  };
  const Case cases[] = {
      {vornick::QueryError::timed_out(), "timeout"},
      {vornick::QueryError::offline(), "offline"},
      {vornick::QueryError::malformed("server keeps sending challenges"),
       vornick::QueryError::malformed("server keeps sending challenges").message()},
  };
  for (const auto& c : cases) EXPECT_EQ(query_error_text(c.error), c.text);

  const auto ascii = query_error_text(vornick::QueryError::malformed(long_ascii));
  EXPECT_EQ(ascii, vornick::QueryError::malformed(long_ascii).message().substr(0, 80));
  const auto accented = query_error_text(vornick::QueryError::io(long_accented));
  const std::string prefix = vornick::QueryError::io(std::string()).message();  // "I/O error: "
  ASSERT_LT(prefix.size(), 80u);
  std::string want = prefix;
  for (std::size_t i = prefix.size(); i < 80; ++i) want += "\xC3\xA9";
  EXPECT_EQ(accented, want) << "80 characters, not 80 bytes";

  auto failed = to_json(failed_server_info("8.8.4.4:27016", vornick::QueryError::timed_out()));
  EXPECT_EQ(failed.dump(),
            R"({"key":"8.8.4.4:27016","ok":false,"error":"timeout","ping":null,"players":null,"maxPlayers":null,)"
            R"("queue":null,"time":null,"dayAccel":null,"nightAccel":null,"version":null,"name":null,"map":null,)"
            R"("firstPerson":null,"password":null})");
}

}  // namespace
}  // namespace tarnwick::live
