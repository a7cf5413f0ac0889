#include "steam_layer.hpp"

#include "platform/env.hpp"
#include "steamworks.hpp"

namespace vestrel_steam {

SteamLayer open_steam_layer(const std::function<void(std::string_view)>& diag) {
  auto scenario = platform::get_env(kScenarioSetting);
  if (!scenario || scenario->empty()) scenario = platform::get_env(kScenarioSettingOld);
  if (scenario && !scenario->empty()) return open_sim_steam_layer(*scenario, diag);
  return {std::make_unique<ScaledClock>(), open_steamworks_beside_program()};
}

}  // namespace vestrel_steam
