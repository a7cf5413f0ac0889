#include "steam/steam_call.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>

#include "fake_home/fake_home.hpp"
#include "fake_home/fake_system.hpp"
#include "platform/fs.hpp"

namespace {

using tarnwick::SteamPair;
using tarnwick::SteamKind;
using Argv = std::vector<std::string>;

const Argv kNativeStart = {"steam", "steam://open/main"};
const Argv kFlatpakStart = {"flatpak", "run", "com.valvesoftware.Steam", "steam://open/main"};
const std::string kNoSteam =
    "Tarnwick can't find the steam command to start Steam with. Install Steam from your distribution's packages "
    "(or make sure steam is on your PATH), then press Start Steam again.";
const std::string kNoFlatpak =
    "Tarnwick can't find the flatpak command that starts the Flatpak Steam. Make sure Flatpak is installed, then "
    "press Start Steam again.";

// Start Steam opens the Steam that holds DayZ, else the one installed, the
// native one first; a missing command is named rather than tried.
TEST(SteamStartCommand, TheSteamHoldingDayzElseTheInstalledOne) {
  const struct {
    const char* what;
    std::optional<SteamKind> holder;
    SteamPair installed;
    std::vector<std::string> on_path;
    std::expected<Argv, std::string> want;
  } cases[] = {
      {"DayZ in the Flatpak Steam", SteamKind::kFlatpak, {true, true}, {"steam", "flatpak"}, kFlatpakStart},
      {"DayZ in the Flatpak Steam, no flatpak command", SteamKind::kFlatpak, {true, true}, {"steam"},
       std::unexpected(kNoFlatpak)},
      {"DayZ in the native Steam", SteamKind::kNative, {true, true}, {"steam", "flatpak"}, kNativeStart},
      {"DayZ in the native Steam, no steam command", SteamKind::kNative, {true, true}, {"flatpak"},
       std::unexpected(kNoSteam)},
      {"no DayZ, only the native Steam", std::nullopt, {true, false}, {"steam", "flatpak"}, kNativeStart},
      {"no DayZ, only the Flatpak Steam", std::nullopt, {false, true}, {"steam", "flatpak"}, kFlatpakStart},
      {"no DayZ, only the Flatpak Steam, no flatpak command", std::nullopt, {false, true}, {"steam"},
       std::unexpected(kNoFlatpak)},
      {"no DayZ, both: the native one first", std::nullopt, {true, true}, {"steam", "flatpak"}, kNativeStart},
      {"no DayZ, both, only flatpak at hand", std::nullopt, {true, true}, {"flatpak"}, kFlatpakStart},
      {"no DayZ, both, no command at all", std::nullopt, {true, true}, {}, std::unexpected(kNoSteam)},
      {"no DayZ, only the native Steam, only flatpak at hand", std::nullopt, {true, false}, {"flatpak"},
       std::unexpected(kNoSteam)},
      {"no Steam at all", std::nullopt, {false, false}, {"steam"}, kNativeStart},
      {"no Steam at all, nothing at hand", std::nullopt, {false, false}, {"flatpak"}, std::unexpected(kNoSteam)},
  };
  for (const auto& c : cases) {
    const auto found = [&](std::string_view program) {
      return std::ranges::find(c.on_path, program) != c.on_path.end();
    };
    EXPECT_EQ(tarnwick::steam_start_command(c.holder, c.installed, found), c.want) << c.what;
  }
}

// On a machine where no Steam has started yet, and so none has its folder,
// Start Steam starts the one that is installed: the steam command, or the
// Flathub Steam through flatpak, installed for the user or the system.
TEST(SteamStartCommand, OnAMachineWhereNoSteamStartedYet) {
  const struct {
    const char* what;
    std::vector<std::string> on_path;
    bool flathub_for_user, flathub_for_system;
    std::expected<Argv, std::string> want;
  } cases[] = {
      {"the steam command", {"steam", "flatpak"}, false, false, kNativeStart},
      {"the Flathub Steam for the user", {"flatpak"}, true, false, kFlatpakStart},
      {"the Flathub Steam for the system", {"flatpak"}, false, true, kFlatpakStart},
      {"both: the native one first", {"steam", "flatpak"}, true, false, kNativeStart},
      {"the Flathub Steam, no flatpak command", {}, true, false, std::unexpected(kNoFlatpak)},
      {"none", {"flatpak"}, false, false, std::unexpected(kNoSteam)},
  };
  for (const auto& c : cases) {
    tarnwick::fake::TempDir dir;
    const auto home = dir.path() / "home", system = dir.path() / "system";
    std::filesystem::create_directories(home);
    if (c.flathub_for_user) tarnwick::fake::deploy_flatpak_app(home / ".local/share/flatpak", "com.valvesoftware.Steam");
    if (c.flathub_for_system) tarnwick::fake::deploy_flatpak_app(system, "com.valvesoftware.Steam");
    auto sys = tarnwick::fake::fake_system(home);
    sys.program_found = [&](std::string_view program) {
      return std::ranges::find(c.on_path, program) != c.on_path.end();
    };
    sys.flatpak_system_installation = system;
    EXPECT_EQ(tarnwick::steam_start_command(sys), c.want) << c.what;
  }
}

// Play and Start Steam name the same missing command, each in its own words.
TEST(SteamCommandMissing, NamesTheCommandAndWhatItWouldStart) {
  using tarnwick::SteamCallFor;
  EXPECT_EQ(tarnwick::steam_command_missing(SteamKind::kNative, SteamCallFor::kClient), kNoSteam);
  EXPECT_EQ(tarnwick::steam_command_missing(SteamKind::kFlatpak, SteamCallFor::kClient), kNoFlatpak);
  EXPECT_EQ(tarnwick::steam_command_missing(SteamKind::kNative, SteamCallFor::kGame),
            "Tarnwick can't find the steam command to start DayZ with. Install Steam from your distribution's "
            "packages (or make sure steam is on your PATH), then press Play again.");
  EXPECT_EQ(tarnwick::steam_command_missing(SteamKind::kFlatpak, SteamCallFor::kGame),
            "Tarnwick can't find the flatpak command that starts the Flatpak Steam, which holds DayZ. "
            "Make sure Flatpak is installed, then press Play again.");
}

// The text of `export const <name> = "…";` in a script of the page: a
// double-quoted literal whose only escapes are \" and \\; nothing otherwise.
std::optional<std::string> exported_text(std::string_view script, std::string_view name) {
  const std::string head = "export const " + std::string(name) + " =";
  auto at = script.find(head);
  if (at == std::string_view::npos) return std::nullopt;
  at = script.find_first_not_of(" \t\r\n", at + head.size());
  if (at == std::string_view::npos || script[at] != '"') return std::nullopt;
  std::string text;
  for (auto i = at + 1; i < script.size(); ++i) {
    const char c = script[i];
    if (c == '"') return text;
    if (c == '\\') {
      if (++i == script.size() || (script[i] != '"' && script[i] != '\\')) return std::nullopt;
      text.push_back(script[i]);
    } else if (c == '\n') {
      return std::nullopt;
    } else {
      text.push_back(c);
    }
  }
  return std::nullopt;
}

// The page is built without the program, yet its preview (switch
// `steamfails`) shows what Start Steam answers without a steam command: its
// words file must carry the program's own text.
TEST(SteamCommandMissing, ThePagesLinuxWordsCarryTheProgramsText) {
  const auto words = std::filesystem::path(TARNWICK_SOURCE_DIR) / "app/web/src/shell/words_linux.ts";
  const auto script = platform::read_file(words, 1 << 20);
  ASSERT_TRUE(script) << words;
  EXPECT_EQ(exported_text(*script, "STEAM_START_FAILED"),
            tarnwick::steam_command_missing(SteamKind::kNative, tarnwick::SteamCallFor::kClient));
}

}  // namespace
