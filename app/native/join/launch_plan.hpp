#pragma once
// Everything DayZ's command line can take, checked, and the plan of one
// start: the program, its folder, its arguments and the mod links to make.
// Pure rules: nothing here reads the disk or starts anything.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "join/mod_links.hpp"
#include "steam/steam_kind.hpp"

namespace tarnwick::join {

inline constexpr std::string_view kBattleyeLauncher = "DayZ_BE.exe";
inline constexpr std::size_t kMaxPasswordBytes = 256;
inline constexpr std::size_t kMaxExtraBytes = 512;

inline constexpr std::string_view kBadAddress = "The server address isn't valid";
inline constexpr std::string_view kNoGamePort = "The server's game port isn't known";
inline constexpr std::string_view kPasswordTooLong = "That password is too long for DayZ.";
inline constexpr std::string_view kPasswordUnusable =
    "DayZ can't take a password with quotes, line breaks or a backslash at the end.";

// One installed mod the start needs.
struct WantedLink {
  std::uint64_t id = 0;
  std::filesystem::path folder;  // its installed Workshop folder
  std::string title;             // what its link is named after; may be empty
};

struct LaunchInput {
  std::filesystem::path dayz_folder;
  SteamKind steam = SteamKind::kNative;  // the Steam whose library holds DayZ
  std::string ip;
  std::string name;  // the in-game name, already chosen
  std::vector<WantedLink> mods;
  std::string extra;  // untrimmed
  bool window = false;
  bool no_pause = false;
  std::optional<std::string> password;  // never empty here
  std::uint16_t game_port = 0;
  std::uint16_t query_port = 0;
};

struct LaunchPlan {
  std::filesystem::path exe;     // DayZ_BE.exe in the DayZ folder
  std::filesystem::path folder;  // the DayZ folder: the working folder, and the link folder's parent
  // DayZ's arguments in order, as they stand in its command line: quoted
  // ones carry their own double quotes.
  std::vector<std::string> args;
  std::vector<ModLink> links;  // one per distinct mod, in the server's order
  std::string extra;           // the extra options' element of args, empty when there is none
  SteamKind steam = SteamKind::kNative;  // the Steam that starts the game: the one holding DayZ
};

// The player's extra options: at most 512 bytes, one line, quotes paired, no
// backslash right before a quote, and none of the options Tarnwick sets for
// each server (-mod -exe -port -name -connect -password, also with "+").
std::expected<void, std::string> check_launch_options(std::string_view extra);

// What DayZ's command line can take of a password: at most 256 bytes, no
// control character or double quote, no backslash at the end. The first rule
// that fails gives its text.
std::expected<void, std::string> check_password_text(std::string_view password);

// Checks every value in the order DayZ would trip over it and builds the
// arguments: "0 1 1", "-exe DayZ_x64.exe", "-name=…", "-mod=…" (with links),
// "-password=…" (with one), "-window", "-nopause", the extra options as one
// element, "-connect=ip:gamePort:queryPort". The links are named, and named
// in "-mod=", as the platform's start does it (game_launcher.hpp).
std::expected<LaunchPlan, std::string> build_launch_plan(const LaunchInput& input);

// A copy with every "-password=…" element that the plan builds (quoted)
// shown as eight asterisks.
std::vector<std::string> mask_password_args(const std::vector<std::string>& args);

}  // namespace tarnwick::join
