#pragma once
// Which of the two Steams a Linux player may have is meant, for the code that
// needs only the name and not the detection (steam_detect.hpp).
#include <string_view>

namespace tarnwick {

// The one from the distribution's packages or Valve's installer, and the
// Flathub one (com.valvesoftware.Steam), which keeps all of its files in its
// data folder ~/.var/app/com.valvesoftware.Steam and runs in a sandbox whose
// home is that folder.
enum class SteamKind { kNative, kFlatpak };

inline constexpr std::string_view kFlatpakSteamId = "com.valvesoftware.Steam";

// The command that reaches each Steam from outside it, looked up on PATH: the
// native one's own steam, and flatpak, which runs the Flathub one. Which of
// them is at hand is a fact about the machine; how a call through them is
// made up is steam_call's.
inline constexpr std::string_view steam_program(SteamKind steam) {
  return steam == SteamKind::kFlatpak ? "flatpak" : "steam";
}

// A yes or no for each of the two: which are installed, which run.
struct SteamPair {
  bool native = false;
  bool flatpak = false;
  bool operator==(const SteamPair&) const = default;
};

}  // namespace tarnwick
