// The command table: every command the page can call, where it runs, what
// the dispatcher injects, how its arguments are read (the body's parameter
// types, the keys in the body's order) and which function is its body.
#include "shell/dispatch.hpp"
#include "steam/game_commands.hpp"
#include "backend/list_commands.hpp"
#include "shell/shell_commands.hpp"
#include "live/live_commands.hpp"
#include "game_logs/game_log_commands.hpp"
#include "join/join_commands.hpp"
#include "mods/folder_commands.hpp"
#include "mod_removal/removal_commands.hpp"
#include "mods/mods_commands.hpp"
#include "play_history/play_history.hpp"
#include "workshop/workshop_items.hpp"
#include "owner/owner_calls.hpp"
#include "owner/sign_in.hpp"
#include "update/update_commands.hpp"
#include "report/report.hpp"

namespace tarnwick {
namespace {

using Text = std::string;
using OptText = std::optional<std::string>;
using OptBool = std::optional<bool>;
using OptU64 = std::optional<std::uint64_t>;
using U16 = std::uint16_t;
using U32 = std::uint32_t;
using U64 = std::uint64_t;
using Ids = std::vector<std::uint64_t>;
using Texts = std::vector<std::string>;
using Wanted = std::vector<join::WantedMod>;

constexpr auto S = Runs::kSync;
constexpr auto A = Runs::kAsync;
constexpr auto B = Runs::kBlocking;

std::vector<Command> build_table() {
  return {
      command("dev_log", B, kState, &dev_log, {"level", "msg"}),
      command("owner_me", B, kNoInject, &owner::owner_me_command, {"base"}),
      command("open_link", S, kNoInject, &open_link, {"url"}),
      command("mods_scan", B, kHandle | kState, &mods::mods_scan_command),
      command("read_cache", B, kState, &read_cache_command, {"which"}),
      command("cache_info", S, kState, &cache_info_command),
      command("drop_cache", S, kState, &drop_cache_command, {"which"}),
      command("local_game", B, kState, &local_game_command),
      command("close_game", B, kHandle, &close_game_command),
      command("mods_check", B, kHandle | kState, &mods::mods_check_command),
      command("store_cache", B, kState, &store_cache_command, {"which", "body"}),
      command("fetch_delta", B, kNoInject, &fetch_delta_command, {"tick", "base"}),
      command("direct_find", A, kState, &live::direct_find_command, {"text"}),
      command("join_cancel", S, kState, &join::join_cancel_command),
      command("join_launch", B, kHandle | kState, &join::join_launch_command, {"req"}),
      command("join_target", B, kNoInject, &game_logs::join_target_command, {"ip", "gamePort", "since"}),
      command("report_send", B, kState, &report::report_send_command, {"req", "base"}),
      command("start_steam", S, kNoInject, &mods::start_steam_command),
      command("mods_remove", B, kHandle | kState, &mod_removal::mods_remove_command, {"ids"}),
      command("owner_claim", B, kNoInject, &owner::owner_claim_command, {"base", "servers"}),
      command("startup_mark", S, kHandle | kState, &startup_mark, {"name"}),
      command("update_ready", S, kUpdatePending, &update::update_ready_command),
      command("live_visible", S, kHandle | kState, &live::live_visible_command, {"keys", "forced"}),
      command("live_refresh", A, kState, &live::live_refresh_command, {"key"}),
      command("game_running", S, kState, &game_running),
      command("join_dry_run", S, kNoInject, &join_dry_run),
      command("steam_client", S, kNoInject, &steam_client_command),
      command("join_outcome", B, kNoInject, &game_logs::join_outcome_command, {"ip", "gamePort", "since"}),
      command("mods_history", B, kHandle | kState, &play_history::mods_history_command),
      command("fetch_backend", B, kState, &fetch_backend_command, {"which", "base"}),
      command("live_selected", S, kHandle | kState, &live::live_selected_command, {"key"}),
      command("fixture_count", S, kNoInject, &fixture_count),
      command("join_download", B, kHandle | kState, &join::join_download_command, {"mods"}),
      command("password_save", S, kNoInject, &join::password_save_command, {"key", "password"}),
      command("dayz_profiles", B, kNoInject, &dayz_profiles_command),
      command("mods_download", B, kHandle | kState, &join::mods_download_command, {"mods", "force"}),
      command("open_workshop", S, kNoInject, &mods::open_workshop_command, {"id", "web"}),
      command("owner_sign_in", S, kOwnerPending, &owner::owner_sign_in_command, {"base"}),
      command("owner_unclaim", B, kNoInject, &owner::owner_unclaim_command, {"base", "key"}),
      command("take_join_link", S, kState, &take_join_link_command),
      command("fetch_profiles", B, kNoInject, &fetch_profiles_command, {"base"}),
      command("update_install", S, kUpdatePending, &update::update_install_command),
      command("server_details", A, kState, &live::server_details_command, {"key", "fresh"}),
      command("password_saved", S, kNoInject, &join::password_saved_command, {"key"}),
      command("owner_sign_out", B, kNoInject, &owner::owner_sign_out_command, {"base"}),
      command("password_forget", S, kNoInject, &join::password_forget_command, {"key"}),
      command("passwords_saved", B, kNoInject, &join::passwords_saved_command),
      command("game_window_set", S, kWindow, &game_window_set_command, {"width", "height"}),
      command("owner_signed_in", S, kNoInject, &owner::owner_signed_in_command),
      command("game_window_info", S, kWindow, &game_window_info_command),
      command("mods_show_folder", B, kNoInject, &mods::mods_show_folder_command, {"id"}),
      command("mods_open_folder", B, kNoInject, &mods::mods_open_folder_command),
      command("mods_free_removed", B, kHandle | kState, &mod_removal::mods_free_removed_command, {"ids"}),
      command("password_rejected", B, kNoInject, &game_logs::password_rejected_command, {"ip", "gamePort", "since"}),
      command("mods_check_cancel", S, kState, &mods::mods_check_cancel_command),
      command("open_workshop_home", S, kNoInject, &mods::open_workshop_home_command, {"web"}),
      command("fetch_workshop_items", B, kNoInject, &workshop::fetch_workshop_items_command, {"base", "ids"}),
  };
}

}  // namespace

const std::vector<Command>& command_table() {
  static const std::vector<Command> table = build_table();
  return table;
}

}  // namespace tarnwick
