// Which server keys the live service accepts, and which addresses count as
// public.
#include <gtest/gtest.h>

#include "live/live_state.hpp"

namespace tarnwick::live {
namespace {

TEST(PublicAddress, RefusesEveryReservedRangeAtBothEndsAndAcceptsItsNeighbours) {
  struct Case {
    const char* address;
    bool is_public;
  };
  const Case cases[] = {
      {"0.0.0.0", false},         {"0.255.255.255", false},   {"1.0.0.0", true},
      {"9.255.255.255", true},    {"10.0.0.0", false},        {"10.255.255.255", false},
      {"11.0.0.0", true},         {"100.63.255.255", true},   {"100.64.0.0", false},
      {"100.127.255.255", false}, {"100.128.0.0", true},      {"126.255.255.255", true},
      {"127.0.0.1", false},       {"127.255.255.255", false}, {"128.0.0.0", true},
      {"169.253.255.255", true},  {"169.254.0.0", false},     {"169.254.255.255", false},
      {"169.255.0.0", true},      {"172.15.255.255", true},   {"172.16.0.0", false},
      {"172.31.255.255", false},  {"172.32.0.0", true},       {"191.255.255.255", true},
      {"192.0.0.0", false},       {"192.0.0.9", false},       {"192.0.0.10", false},
      {"192.0.0.255", false},     {"192.0.1.0", true},        {"192.0.2.0", false},
      {"192.0.2.255", false},     {"192.0.3.0", true},        {"192.167.255.255", true},
      {"192.168.0.0", false},     {"192.168.255.255", false}, {"192.169.0.0", true},
      {"198.17.255.255", true},   {"198.18.0.0", false},      {"198.19.255.255", false},
      {"198.20.0.0", true},       {"198.51.99.255", true},    {"198.51.100.0", false},
      {"198.51.100.255", false},  {"198.51.101.0", true},     {"203.0.112.255", true},
      {"203.0.113.0", false},     {"203.0.113.255", false},   {"203.0.114.0", true},
      {"223.255.255.255", true},  {"224.0.0.0", false},       {"239.255.255.255", false},
      {"240.0.0.0", false},       {"255.255.255.255", false}, {"8.8.4.4", true},
      // IPv6
      {"::", false},              {"::1", false},             {"fe80::1", false},
      {"febf:ffff::1", false},    {"fec0::1", true},          {"fc00::1", false},
      {"fdff::1", false},         {"fe00::1", true},          {"ff02::1", false},
      {"ff00::", false},          {"::ffff:10.0.0.1", false}, {"::ffff:192.0.0.9", false},
      {"::ffff:8.8.4.4", true},   {"2001:db8::1", true},      {"::8.8.4.4", true},
      {"::10.0.0.1", true},       {"2a01:4f8::1", true},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    auto address = asio::ip::make_address(c.address, ec);
    ASSERT_FALSE(ec) << c.address;
    EXPECT_EQ(is_public_address(address), c.is_public) << c.address;
  }
}

TEST(ServerKey, EligibleOnlyWhenItParsesStrictlyHasAPortAndIsPublic) {
  struct Case {
    const char* key;
    bool parses;
    bool eligible;
  };
  const Case cases[] = {
      {"1.2.3.4:2302", true, true},
      {"1.2.3.4:02302", true, true},  // leading zeros are allowed in the port
      {"255.254.253.1:65535", true, false},
      {"8.8.4.4:65535", true, true},
      {"8.8.4.4:65536", false, false},
      {"8.8.4.4:0", true, false},
      {"8.8.4.4:000", true, false},
      {"01.2.3.4:2302", false, false},
      {"1.2.3.04:2302", false, false},
      {"1.2.3.0:2302", true, true},
      {"1.2.3.256:2302", false, false},
      {"1.2.3:2302", false, false},
      {"1.2.3.4.5:2302", false, false},
      {"1.2.3.4.:2302", false, false},
      {".1.2.3.4:2302", false, false},
      {"1..3.4:2302", false, false},
      {"1.2.3.4", false, false},
      {"1.2.3.4:", false, false},
      {"1.2.3.4:+2302", false, false},
      {"1.2.3.4:-1", false, false},
      {" 1.2.3.4:2302", false, false},
      {"1.2.3.4:2302 ", false, false},
      {"example:2302", false, false},
      {"example.com:2302", false, false},
      {"192.168.1.5:2302", true, false},
      {"10.0.0.1:2302", true, false},
      {"127.0.0.1:2302", true, false},
      {"[2001:db8::1]:27016", true, true},
      {"[::ffff:10.0.0.1]:27016", true, false},
      {"[::1]:27016", true, false},
      {"[fe80::1%eth0]:27016", false, false},
      {"2001:db8::1:27016", false, false},
      {"[2001:db8::1]", false, false},
      {"[1.2.3.4]:2302", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_server_address(c.key).has_value(), c.parses) << c.key;
    EXPECT_EQ(eligible_address(c.key).has_value(), c.eligible) << c.key;
  }
  auto a = parse_server_address("[2001:db8::1]:27016");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->address().to_string(), "2001:db8::1");
  EXPECT_EQ(a->port(), 27016);
  EXPECT_EQ(parse_server_address("1.2.3.4:02302")->port(), 2302);
}

}  // namespace
}  // namespace tarnwick::live
