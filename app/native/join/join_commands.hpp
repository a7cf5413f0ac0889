#pragma once
// The join commands as the page calls them, and the Mods page's download,
// whose body is the join's download routine. The work is in mod_download,
// game_start and passwords.
#include <string>
#include <vector>

#include "join/game_start.hpp"
#include "join/launch_request.hpp"
#include "shell/dispatch.hpp"

namespace tarnwick {
struct AppState;
}

namespace tarnwick::join {

// The body of join_launch in a given world: a real start counts the server
// as joined.
Answer launch_and_count(AppState& state, const LaunchRequest& req, const GameStartWorld& world);

// Both downloads run the download routine with their own progress event
// ("join-progress", "mods-progress"); afterwards the mods scan walks these
// mods' folders again, whatever the outcome. Steam may have rewritten them
// under the same manifest records, which the scan keys its walks by: a
// repair, or a damaged mod fetched for a join, gets the version it had.
// More than 512 mods: "too many mods".
Answer join_download_command(const CallContext& ctx, std::vector<WantedMod> mods);
// Fetching or updating chosen mods from the Mods page; `force` only changes
// what test mode simulates.
Answer mods_download_command(const CallContext& ctx, std::vector<WantedMod> mods, bool force);
Answer join_cancel_command(const CallContext& ctx);
Answer join_launch_command(const CallContext& ctx, LaunchRequest req);
Answer password_save_command(const CallContext& ctx, std::string key, std::string password);
Answer password_saved_command(const CallContext& ctx, std::string key);
Answer password_forget_command(const CallContext& ctx, std::string key);
Answer passwords_saved_command(const CallContext& ctx);

}  // namespace tarnwick::join
