#include "shell/marks.hpp"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

struct FakeClock {
  std::chrono::steady_clock::time_point now{};
  StartupTimer::Clock fn() {
    return [this] { return now; };
  }
};

TEST(StartupTimer, MarksCountFromProcessCreationAndKeepTheFirstValue) {
  FakeClock clock;
  StartupTimer timer(250ms, clock.fn());
  clock.now += 1500us;
  EXPECT_DOUBLE_EQ(timer.mark("main"), 251.5);
  clock.now += 2s;
  EXPECT_DOUBLE_EQ(timer.mark("window"), 2251.5);
  clock.now += 1s;
  EXPECT_DOUBLE_EQ(timer.mark("main"), 251.5);  // first value wins

  auto marks = timer.marks();
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].name, "main");
  EXPECT_EQ(marks[1].name, "window");
}

TEST(StartupTimer, MeasureFileIsCompactJsonInRecordOrder) {
  std::vector<StartupMark> marks{{"main", 12.5}, {"window", 80}, {"js", 0.1}};
  EXPECT_EQ(measure_file_json(marks),
            R"({"marks":[{"name":"main","ms":12.5},{"name":"window","ms":80.0},{"name":"js","ms":0.1}]})");
  EXPECT_EQ(measure_file_json({}), R"({"marks":[]})");
}

TEST(FixtureCount, OnlyInMeasurementModeAndInRange) {
  struct Case {
    std::optional<std::string> measure, fixture;
    std::optional<std::uint32_t> want;
  };
  const std::string m = "/tmp/m.json";
  const Case cases[] = {
      {std::nullopt, "300", std::nullopt},  // not measuring: the fixture is not read
      {m, std::nullopt, std::nullopt},
      {m, "300", 300},
      {m, "+300", 300},
      {"", "300", 300},  // an empty measure value still counts as present
      {m, "300 ", std::nullopt},
      {m, " 300", std::nullopt},
      {m, "-5", std::nullopt},
      {m, "+", std::nullopt},
      {m, "++5", std::nullopt},
      {m, "", std::nullopt},
      {m, "0", std::nullopt},
      {m, "1", 1},
      {m, "50000", 50000},
      {m, "50001", std::nullopt},
      {m, "4294967295", std::nullopt},
      {m, "4294967296", std::nullopt},
      {m, "3e2", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fixture_count_from(c.measure, c.fixture), c.want) << (c.fixture ? *c.fixture : "<none>");
}

}  // namespace
}  // namespace tarnwick
