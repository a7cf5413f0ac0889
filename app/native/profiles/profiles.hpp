#pragma once
// DayZ's profiles: which names the player has used, the in-game name DayZ
// itself will use, which names would give away who the PC user is, and
// DayZ's rules for a name.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "steam/local_system.hpp"

namespace tarnwick {

// The ending of a profile's settings file, the one that holds its in-game name.
inline constexpr std::string_view kSettingsEnding = "_settings.DayZProfile";

struct DayzProfile {
  std::string name;
  std::optional<std::uint64_t> last_used;  // milliseconds since 1970 UTC
  bool main = false;                       // found in the main profile folder
  bool operator==(const DayzProfile&) const = default;
};

struct DayzProfiles {
  std::vector<DayzProfile> profiles;
  std::optional<std::string> folder;       // the main profile folder
  std::optional<std::string> player_name;  // DayZ's own in-game name
  std::vector<std::string> private_names;
};

nlohmann::ordered_json to_json(const DayzProfiles& p);

// Never fails: missing folders and files give empty or absent values.
DayzProfiles read_dayz_profiles(const LocalSystem& sys);
DayzProfiles read_dayz_profiles();

// Command `dayz_profiles` (run it on a blocking worker).
nlohmann::ordered_json dayz_profiles();

// Main profiles first, then newest first (no time last), then by name.
std::vector<DayzProfile> scan_profiles(const std::filesystem::path& documents);
// Profiles of one folder with their newest file time, in the order met.
std::vector<DayzProfile> scan_profile_folder(const std::filesystem::path& folder);
std::optional<std::string> profile_name_from_file(std::string_view file_name);
// The in-game name in a settings file's text: the value of its first
// "playerName=" line, when that passes DayZ's rules.
std::optional<std::string> player_name_from_settings(std::string_view text);
std::optional<std::string> read_player_name(const std::filesystem::path& main_folder,
                                            std::span<const DayzProfile> profiles);
std::vector<std::string> private_names(const LocalSystem& sys, std::span<const DayzProfile> profiles);
bool is_private_name(std::string_view name, std::span<const std::string> private_names);
// DayZ's rules: no white space at either end, 1 to 64 UTF-8 bytes, none of
// the control characters, '"' or * / : ; < > ? \ |.
bool is_valid_profile_name(std::string_view name);

}  // namespace tarnwick
