#include "join/launch_request.hpp"

#include <gtest/gtest.h>

#include "shell/args.hpp"
#include "testing/test_app.hpp"

namespace tarnwick::join {
namespace {

using Json = nlohmann::json;

template <typename T>
std::expected<T, std::string> read(std::string_view json) {
  return args::Reader<T>::read(Json::parse(json));
}

TEST(WantedModReader, ObjectOrArrayAndTheExactComplaints) {
  const struct {
    const char* json;
    std::expected<WantedMod, std::string> want;
  } cases[] = {
      {R"({"id":5})", WantedMod{5, 0}},
      {R"({"id":5,"size":9,"other":true})", WantedMod{5, 9}},
      {R"([1])", WantedMod{1, 0}},
      {R"([1,2])", WantedMod{1, 2}},
      {R"({"id":18446744073709551615})", WantedMod{18446744073709551615ull, 0}},
      {R"({"id":1,"size":null})",
       std::unexpected("field `size`: expected u64 (a whole number from 0 to 18446744073709551615), found null")},
      {R"({"size":3})", std::unexpected("missing field `id`")},
      {R"({"id":-1})",
       std::unexpected("field `id`: expected u64 (a whole number from 0 to 18446744073709551615), found -1")},
      {R"([])", std::unexpected("invalid length 0, expected struct WantedMod with 2 elements")},
      {R"([1,2,3])", std::unexpected("invalid length 3, expected struct WantedMod with 2 elements")},
      {R"([1,null])",
       std::unexpected("field `size`: expected u64 (a whole number from 0 to 18446744073709551615), found null")},
      {R"("5")", std::unexpected("expected struct WantedMod, found a text")},
      {R"(5)", std::unexpected("expected struct WantedMod, found 5")},
  };
  for (const auto& c : cases) EXPECT_EQ(read<WantedMod>(c.json), c.want) << c.json;
}

const char* kOptions = R"({"window":true,"noPause":false})";

LaunchRequest request(std::optional<std::uint16_t> query_port, std::vector<std::string> names,
                      std::optional<std::string> password, LaunchOptions options) {
  return LaunchRequest{"1.2.3.4:2303", "1.2.3.4", 2302, query_port, {1, 2}, std::move(names), std::move(password),
                       std::move(options)};
}

TEST(LaunchRequestReader, ObjectOrEightValuesAndTheExactComplaints) {
  const std::string base = R"("key":"1.2.3.4:2303","ip":"1.2.3.4","gamePort":2302,"mods":[1,2])";
  const LaunchOptions window{std::nullopt, true, false, ""};
  const struct {
    std::string json;
    std::expected<LaunchRequest, std::string> want;
  } cases[] = {
      {"{" + base + R"(,"options":)" + kOptions + "}", request(std::nullopt, {}, std::nullopt, window)},
      {"{" + base + R"(,"queryPort":null,"password":null,"names":["a"],"options":)" + kOptions + "}",
       request(std::nullopt, {"a"}, std::nullopt, window)},
      {"{" + base + R"(,"queryPort":2303,"password":"pw","options":{"profile":"Bob","window":false,"noPause":true,"extra":"-x"}})",
       request(2303, {}, "pw", LaunchOptions{"Bob", false, true, "-x"})},
      {R"(["1.2.3.4:2303","1.2.3.4",2302,null,[1,2],[],null,[null,true,false]])",
       request(std::nullopt, {}, std::nullopt, window)},
      {R"(["1.2.3.4:2303","1.2.3.4",2302,2303,[1,2],["a","b"],"pw",["Bob",false,true,"-x"]])",
       request(2303, {"a", "b"}, "pw", LaunchOptions{"Bob", false, true, "-x"})},
      // Refused: the first problem in declared order.
      {R"({"ip":5,"mods":[],"options":{}})", std::unexpected("missing field `key`")},
      {R"({"key":"k","ip":"1.2.3.4","mods":[],"options":{}})", std::unexpected("missing field `gamePort`")},
      {"{" + base + R"(,"names":null,"options":)" + kOptions + "}",
       std::unexpected("field `names`: expected a list, found null")},
      {"{" + base + R"(,"queryPort":65536,"options":)" + kOptions + "}",
       std::unexpected("field `queryPort`: expected u16 (a whole number from 0 to 65535), found 65536")},
      {"{" + base + R"(,"options":{"window":true}})",
       std::unexpected("field `options`: missing field `noPause`")},
      {"{" + base + R"(,"options":[null,true]})",
       std::unexpected("field `options`: invalid length 2, expected struct LaunchOptions with 4 elements")},
      {"{" + base + R"(,"options":"x"})",
       std::unexpected("field `options`: expected struct LaunchOptions, found a text")},
      {R"(["1.2.3.4:2303","1.2.3.4",2302,null,[1,2],[],null])",
       std::unexpected("invalid length 7, expected struct LaunchRequest with 8 elements")},
      {R"(["1.2.3.4:2303","1.2.3.4",2302,null,[1,2],null,null,[null,true,false]])",
       std::unexpected("field `names`: expected a list, found null")},
      {R"("k")", std::unexpected("expected struct LaunchRequest, found a text")},
  };
  for (const auto& c : cases) EXPECT_EQ(read<LaunchRequest>(c.json), c.want) << c.json;
}

TEST(JoinArguments, TheBridgeRefusesBeforeTheBodyRunsNamingKeyAndCommand) {
  testing::TestApp t;
  using Result = std::pair<std::string, std::string>;
  EXPECT_EQ(t.call("join_download", R"({"mods":[{"id":5},{"id":5,"size":null}]})"),
            Result("error",
                   "invalid argument `mods` for command `join_download`: element 1: field `size`: expected u64 (a "
                   "whole number from 0 to 18446744073709551615), found null"));
  EXPECT_EQ(t.call("join_launch", R"({"req":[]})"),
            Result("error", "invalid argument `req` for command `join_launch`: invalid length 0, expected struct "
                            "LaunchRequest with 8 elements"));
}

}  // namespace
}  // namespace tarnwick::join
