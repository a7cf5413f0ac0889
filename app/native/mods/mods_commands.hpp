#pragma once
// The Mods page's commands on installed mods: the scan, the check with its
// cancel, and fetching or updating chosen mods. The work is in mods_scan and
// in the join's download routine.
#include <vector>

#include "join/launch_request.hpp"
#include "shell/dispatch.hpp"

namespace tarnwick::mods {

Answer mods_scan_command(const CallContext& ctx);
// {scan, cancelled}, or "Tarnwick is already checking your mods.".
Answer mods_check_command(const CallContext& ctx);
Answer mods_check_cancel_command(const CallContext& ctx);
// One Steam job with "mods-progress" events; more than 512 mods: "too many mods".
Answer mods_download_command(const CallContext& ctx, std::vector<join::WantedMod> mods, bool force);

}  // namespace tarnwick::mods
