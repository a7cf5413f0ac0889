#include "platform/random.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

TEST(RandomBytes, FillsEveryByteAndNeverRepeats) {
  // 4 KiB is more than one read of some sources: the whole buffer must be filled.
  std::vector<std::byte> a(4096), b(4096);
  ASSERT_TRUE(platform::random_bytes(a));
  ASSERT_TRUE(platform::random_bytes(b));
  EXPECT_NE(a, b);
  int zero = 0;
  for (std::byte x : a) zero += x == std::byte{0};
  EXPECT_LT(zero, 64);  // about 16 expected; an unfilled tail would give thousands
  std::array<std::byte, 0> none{};
  EXPECT_TRUE(platform::random_bytes(none));
}

}  // namespace
