#pragma once
// The commands that open mod folders, Workshop pages and Steam, as the page
// calls them. None takes the Steam-job guard: they may run beside a Steam job.
#include <cstdint>

#include "shell/dispatch.hpp"

namespace tarnwick::mods {

Answer mods_show_folder_command(const CallContext& ctx, std::uint64_t id);
Answer mods_open_folder_command(const CallContext& ctx);
Answer open_workshop_command(const CallContext& ctx, std::uint64_t id, bool web);
Answer open_workshop_home_command(const CallContext& ctx, bool web);
Answer start_steam_command(const CallContext& ctx);

}  // namespace tarnwick::mods
