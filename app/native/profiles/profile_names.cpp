// DayZ's profile names: in file names, in a settings file, and its rules for
// a name. Apart from the folder walks in profiles.cpp, so they build alone.
#include "profiles/profiles.hpp"

#include "steam/plain_text.hpp"
#include "platform/text.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view kProfileEndings[] = {kSettingsEnding, ".core.xml", ".dayz_preset_user.xml"};
constexpr std::string_view kPlayerNameKey = "playerName=";
constexpr std::size_t kMaxNameBytes = 64;

}  // namespace

std::optional<std::string> profile_name_from_file(std::string_view file_name) {
  const std::string lower = ascii_lowered(file_name);
  for (auto ending : kProfileEndings) {
    const std::string lower_ending = ascii_lowered(ending);
    if (lower.size() > lower_ending.size() && lower.ends_with(lower_ending))
      return std::string(file_name.substr(0, file_name.size() - ending.size()));
  }
  return std::nullopt;
}

std::optional<std::string> player_name_from_settings(std::string_view text) {
  for (auto raw : split_lines(text)) {
    auto line = trim_space(raw);
    if (!line.starts_with(kPlayerNameKey)) continue;
    auto value = line.substr(kPlayerNameKey.size());
    while (value.ends_with(';')) value.remove_suffix(1);
    value = trim_space(value);
    while (value.starts_with('"')) value.remove_prefix(1);
    while (value.ends_with('"')) value.remove_suffix(1);
    if (!is_valid_profile_name(value)) return std::nullopt;
    return std::string(value);
  }
  return std::nullopt;
}

bool is_valid_profile_name(std::string_view name) {
  if (!platform::is_valid_utf8(name) || trim_space(name) != name) return false;
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  std::size_t pos = 0;
  while (pos < name.size()) {
    const long c = platform::next_code_point(name, pos);
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return false;
    if (std::u32string_view(U"\"*/:;<>?\\|").find(static_cast<char32_t>(c)) != std::u32string_view::npos) return false;
  }
  return true;
}

}  // namespace tarnwick
