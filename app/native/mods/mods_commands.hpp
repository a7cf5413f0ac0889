#pragma once
// The Mods page's commands on installed mods: the scan and the check with its
// cancel. The work is in mods_scan. Fetching chosen mods (mods_download) is
// the join's download routine, and lives with it in join_commands.
#include "shell/dispatch.hpp"

namespace tarnwick::mods {

Answer mods_scan_command(const CallContext& ctx);
// {scan, cancelled}, or "Tarnwick is already checking your mods.".
Answer mods_check_command(const CallContext& ctx);
Answer mods_check_cancel_command(const CallContext& ctx);

}  // namespace tarnwick::mods
