#include "shell/events.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "testing/test_app.hpp"
#include "live/server_info.hpp"

namespace tarnwick {
namespace {

using testing::TestApp;

TEST(Events, PayloadsHaveTheirKeysInOrder) {
  TestApp t;
  live::ServerInfo ok{"1.2.3.4:2303", true, std::nullopt, 42, 10, 60, 0, "08:30", 4.0f, 0.1f,
                      "1.26", "Srv", "chernarusplus", true, false};
  live::ServerInfo failed;
  failed.key = "1.2.3.4:2303";
  failed.error = "timeout";
  events::emit_live(t.app, ok);
  events::emit_live(t.app, failed);
  events::emit_game(t.app, true);
  events::emit_update(t.app, "0.1.65");
  events::emit_join_link(t.app, "1.2.3.4:2302");
  events::emit_owner_signed_in(t.app);
  nlohmann::ordered_json item;
  item["id"] = 450814997;
  item["state"] = 4;
  events::emit_join_progress(t.app, {{item}});
  events::emit_mods_progress(t.app, {});
  events::emit_mods_check(t.app, {3, 9});
  events::emit_mods_remove_progress(t.app, {450814997, true, 1, 2});
  std::vector<std::pair<std::string, std::string>> want{
      {"live",
       R"({"key":"1.2.3.4:2303","ok":true,"error":null,"ping":42,"players":10,"maxPlayers":60,"queue":0,"time":"08:30","dayAccel":4.0,"nightAccel":0.1,"version":"1.26","name":"Srv","map":"chernarusplus","firstPerson":true,"password":false})"},
      {"live",
       R"({"key":"1.2.3.4:2303","ok":false,"error":"timeout","ping":null,"players":null,"maxPlayers":null,"queue":null,"time":null,"dayAccel":null,"nightAccel":null,"version":null,"name":null,"map":null,"firstPerson":null,"password":null})"},
      {"game", "true"},
      {"update", R"("0.1.65")"},
      {"join-link", R"("1.2.3.4:2302")"},
      {"owner-signed-in", "null"},
      {"join-progress", R"({"items":[{"id":450814997,"state":4}]})"},
      {"mods-progress", R"({"items":[]})"},
      {"mods-check", R"({"done":3,"total":9})"},
      {"mods-remove-progress", R"({"id":450814997,"ok":true,"done":1,"total":2})"},
  };
  EXPECT_EQ(t.shell.events(), want);
}

TEST(Events, AccelerationsAreTheShortestTextOfTheFloat) {
  struct Case {
    float in;
    const char* want;
  };
  const Case cases[] = {{0.1f, "0.1"},   {2.5f, "2.5"},       {4.0f, "4.0"},   {0.3f, "0.3"},
                        {24.0f, "24.0"}, {1e-7f, "1e-07"},    {-0.0f, "-0.0"}, {3.4028235e38f, "3.4028235e+38"},
                        {NAN, "null"},   {INFINITY, "null"}, {-INFINITY, "null"}};
  for (const auto& c : cases) EXPECT_EQ(live::float_json(c.in).dump(), c.want) << c.in;
}

TEST(Events, EachEmitterKeepsItsOrderAcrossThreads) {
  TestApp t;
  constexpr int kThreads = 6, kEach = 300;
  std::vector<std::thread> threads;
  for (int n = 0; n < kThreads; ++n)
    threads.emplace_back([&, n] {
      for (int i = 0; i < kEach; ++i) events::emit_mods_check(t.app, {static_cast<std::uint32_t>(i),
                                                                      static_cast<std::uint32_t>(n)});
    });
  for (auto& th : threads) th.join();
  std::vector<int> next(kThreads, 0);
  for (const auto& [name, payload] : t.shell.events()) {
    auto j = nlohmann::json::parse(payload);
    int emitter = j["total"], seq = j["done"];
    EXPECT_EQ(seq, next[emitter]++) << "emitter " << emitter;
  }
  for (int n = 0; n < kThreads; ++n) EXPECT_EQ(next[n], kEach);
}

}  // namespace
}  // namespace tarnwick
