#pragma once
// The launch input the plan and command tests start from: a server with
// nothing more than it needs, DayZ in a library under the home folder.
#include "join/launch_plan.hpp"

namespace tarnwick::join::testing {

inline LaunchInput sample_launch_input() {
  LaunchInput in;
  in.dayz_folder = "/home/sam/Steam/steamapps/common/DayZ";
  in.ip = "203.0.113.7";
  in.name = "Survivor";
  in.game_port = 2302;
  in.query_port = 27016;
  return in;
}

}  // namespace tarnwick::join::testing
