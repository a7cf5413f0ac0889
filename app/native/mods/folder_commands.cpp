#include "mods/folder_commands.hpp"

#include <string>

#include "mods/mod_folders.hpp"
#include "mods/workshop_pages.hpp"
#include "platform/process.hpp"
#include "shell/system_words.hpp"
#include "steam/steam_call.hpp"
#include "steam/steam_detect.hpp"

namespace tarnwick::mods {
namespace {

constexpr std::string_view kIdZero = "not a Workshop mod";

}  // namespace

Answer mods_show_folder_command(const CallContext&, std::uint64_t id) {
  auto dirs = workshop_content_dirs(steam_libraries());
  auto folder = find_mod_folder(dirs, std::to_string(id));
  if (!folder) return std::unexpected(folder.error());
  return done_answer(open_in_explorer(*folder, true));
}

Answer mods_open_folder_command(const CallContext&) {
  auto dirs = workshop_content_dirs(steam_libraries());
  auto folder = find_workshop_folder(dirs);
  if (!folder) return std::unexpected(folder.error());
  return done_answer(open_in_explorer(*folder, false));
}

Answer open_workshop_command(const CallContext&, std::uint64_t id, bool web) {
  if (id == 0) return std::unexpected(std::string(kIdZero));
  return done_answer(open_url(workshop_page_url(id, web)));
}

Answer open_workshop_home_command(const CallContext&, bool web) { return done_answer(open_url(workshop_home_url(web))); }

Answer start_steam_command(const CallContext&) {
  const auto argv = steam_start_command(local_system());
  if (!argv) return std::unexpected(argv.error());
  if (!platform::start_detached({*argv, {}})) return std::unexpected(std::string(system_words::kSteamNotStarted));
  return done_answer({});
}

}  // namespace tarnwick::mods
