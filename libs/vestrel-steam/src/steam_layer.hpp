#pragma once
// Which Steam tarnwick-steam talks to.
#include <functional>
#include <string_view>

#include "sim_steam.hpp"

namespace vestrel_steam {

// The simulated Steam when the setting names a scenario (tests and the
// demo); otherwise the real Steam through Valve's library beside the
// program, or, when that can't be loaded, a Steam whose start-up fails with
// the reason. Problems with a scenario are told through `diag`.
SteamLayer open_steam_layer(const std::function<void(std::string_view)>& diag);

}  // namespace vestrel_steam
