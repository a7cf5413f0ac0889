#pragma once
// Bodies of the commands that belong to the shell itself: the log, the
// start-up marks, the waiting join link, and the small bodies that live in
// the dispatcher (opening web links, test mode, the game-running flag).
#include <string>
#include <string_view>

#include "shell/dispatch.hpp"

namespace tarnwick {

// Rules kept apart from their I/O so they can be checked by tables.
bool is_web_link(std::string_view url);  // "https://…" without blanks, controls or quotes

Answer dev_log(const CallContext& ctx, std::string level, std::string msg);
Answer startup_mark(const CallContext& ctx, std::string name);
Answer fixture_count(const CallContext& ctx);
Answer take_join_link_command(const CallContext& ctx);
Answer open_link(const CallContext& ctx, std::string url);
Answer join_dry_run(const CallContext& ctx);
Answer game_running(const CallContext& ctx);

}  // namespace tarnwick
