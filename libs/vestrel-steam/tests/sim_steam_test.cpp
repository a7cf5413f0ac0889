// The simulated Steam's own rules, apart from any helper.
#include "sim_steam.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>

#include <fmt/format.h>

#include "rig.hpp"

namespace vestrel_steam::testing {
namespace {

// A details query handle is the caller's to release once: releasing one that
// isn't open (released before, or never handed out) is the caller's error,
// kept as a fault and told, as the stand-in library keeps it.
TEST(SimSteam, ReleasingAQueryThatIsntOpenIsAFault) {
  const WorkshopId ids[] = {1, 2};
  const struct {
    const char* what;
    std::initializer_list<QueryHandle> releases;  // after queries 1 and 2 were made
    std::vector<std::string> want;
  } cases[] = {
      {"each once", {1, 2}, {}},
      {"twice", {2, 1, 2}, {"query 2 released, which is not open"}},
      {"never made", {3, 1, 2}, {"query 3 released, which is not open"}},
      {"the invalid handle", {kInvalidQueryHandle, 1, 2},
       {fmt::format("query {} released, which is not open", kInvalidQueryHandle)}},
  };
  for (const auto& c : cases) {
    ManualClock clock;
    SimSteam sim(SimScenario{}, clock);
    std::vector<std::string> told;
    sim.set_diag([&](std::string_view line) { told.emplace_back(line); });
    ASSERT_EQ(sim.create_details_query(ids), 1u) << c.what;
    ASSERT_EQ(sim.create_details_query(ids), 2u) << c.what;
    for (auto query : c.releases) sim.release_query(query);
    EXPECT_EQ(sim.faults(), c.want) << c.what;
    EXPECT_EQ(sim.open_queries(), 0u) << c.what;
    ASSERT_EQ(told.size(), c.want.size()) << c.what;
    for (std::size_t i = 0; i < told.size(); ++i) EXPECT_EQ(told[i], "simulated Steam: fault: " + c.want[i]);
  }
}

}  // namespace
}  // namespace vestrel_steam::testing
