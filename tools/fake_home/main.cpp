// tarnwick-fake-home <dir> [options]: lays out a fake home for demos and
// end-to-end tests, then prints HOME=<dir> for the caller to export.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "fake_home/fake_home.hpp"
#include "platform/fs.hpp"

namespace {

constexpr std::string_view kUsage =
    "usage: tarnwick-fake-home <dir> [options]\n"
    "  --dayz-version A.B.C.D   version of the fake DayZ_x64.exe (default 1.26.0.0)\n"
    "  --no-dayz                leave DayZ (and its prefix) out\n"
    "  --persona NAME           persona of the most recent Steam account\n"
    "  --steam-pid PID          Steam's pid in registry.vdf (default 0: not running); with --both, the\n"
    "                           Flatpak Steam's\n"
    "  --native-steam-pid PID   with --both, the native Steam's pid in its registry.vdf (default 0)\n"
    "  --active-user N          signed-in account in registry.vdf (default 0)\n"
    "  --player-name NAME       playerName in DayZ's main profile\n"
    "  --no-workshop            no Workshop items\n"
    "  --steam-sim FILE         also write a scenario for the simulated Steam (TARNWICK_STEAM_SIM)\n"
    "                           matching the home: downloads land in its library\n"
    "  --mods-fixture           also installed mods in every state the Mods page shows\n"
    "  --flatpak                the Flathub Steam instead (below ~/.var/app/com.valvesoftware.Steam,\n"
    "                           with the files it writes as its sandbox sees them); no native Steam\n"
    "  --both                   the Flathub Steam as with --flatpak, and a native Steam besides whose own\n"
    "                           library holds the same Workshop items, all current, and one more\n"
    "  --dayz-in-native         with --both, DayZ and the Workshop items in the native Steam's library\n"
    "                           instead, the Flatpak Steam's library holding the same items and one more;\n"
    "                           --steam-sim then matches the native library\n"
    "  --world FILE             DayZ and the Workshop items of a demo world (tools/demo_world);\n"
    "                           with --steam-sim, the world's mods as the Workshop offers them\n"
    "  --flatpak-never-started  nothing but the Flathub Steam installed for the user, as Flatpak deploys\n"
    "                           it in ~/.local/share/flatpak before its first start: no data folder,\n"
    "                           no native Steam, no DayZ (the other options are ignored)\n";

bool parse_u32(std::string_view s, std::uint32_t& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') {
    std::fputs(kUsage.data(), stderr);
    return 2;
  }
  tarnwick::fake::SceneOptions o;
  std::string_view world;
  bool flatpak_never_started = false;
  for (int i = 2; i < argc; ++i) {
    std::string_view a = argv[i];
    auto next = [&]() -> std::string_view {
      if (i + 1 >= argc) return {};
      return argv[++i];
    };
    std::uint32_t n = 0;
    std::optional<tarnwick::fake::ExeVersion> version;
    if (a == "--no-dayz") o.dayz.reset();
    else if (a == "--no-workshop") o.workshop.clear();
    else if (a == "--mods-fixture") o.mods_fixture = true;
    else if (a == "--flatpak") o.flatpak = true;
    else if (a == "--both") o.both = true;
    else if (a == "--dayz-in-native") o.dayz_in_native = true;
    else if (a == "--flatpak-never-started") flatpak_never_started = true;
    else if (a == "--dayz-version" && (version = tarnwick::fake::parse_exe_version(next()))) o.dayz = version;
    else if (a == "--world" && i + 1 < argc) world = next();
    else if (a == "--persona") o.persona = std::string(next());
    else if (a == "--player-name") o.player_name = std::string(next());
    else if (a == "--steam-pid" && parse_u32(next(), n)) o.steam_pid = n;
    else if (a == "--active-user" && parse_u32(next(), n)) o.active_user = n;
    else if (a == "--native-steam-pid" && parse_u32(next(), n)) o.native_steam_pid = n;
    else if (a == "--steam-sim" && i + 1 < argc) o.steam_sim = std::filesystem::absolute(next());
    else {
      std::fputs(kUsage.data(), stderr);
      return 2;
    }
  }
  try {
    if (flatpak_never_started) {
      const std::filesystem::path home = argv[1];
      tarnwick::fake::deploy_flatpak_app(home / ".local/share/flatpak", "com.valvesoftware.Steam");
      fmt::print("HOME={}\n", home.string());
      return 0;
    }
    if (!world.empty()) {
      auto text = platform::read_file(std::filesystem::path(world));
      if (!text) throw std::runtime_error(fmt::format("can't read {}", world));
      tarnwick::fake::apply_world(*text, o);
    }
    auto scene = tarnwick::fake::build_standard_home(argv[1], o);
    fmt::print("HOME={}\n", scene.home.string());
  } catch (const std::exception& e) {
    fmt::print(stderr, "tarnwick-fake-home: {}\n", e.what());
    return 1;
  }
  return 0;
}
