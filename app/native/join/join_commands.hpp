#pragma once
// The join commands as the page calls them. The work is in mod_download,
// game_start and passwords.
#include <string>
#include <vector>

#include "join/launch_request.hpp"
#include "shell/dispatch.hpp"

namespace tarnwick::join {

Answer join_download_command(const CallContext& ctx, std::vector<WantedMod> mods);
Answer join_cancel_command(const CallContext& ctx);
Answer join_launch_command(const CallContext& ctx, LaunchRequest req);
Answer password_save_command(const CallContext& ctx, std::string key, std::string password);
Answer password_saved_command(const CallContext& ctx, std::string key);
Answer password_forget_command(const CallContext& ctx, std::string key);
Answer passwords_saved_command(const CallContext& ctx);

}  // namespace tarnwick::join
