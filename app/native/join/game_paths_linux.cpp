#include <algorithm>

#include <fmt/format.h>

#include "join/game_launcher.hpp"
#include "join/link_names.hpp"
#include "join/mod_links.hpp"
#include "platform/text.hpp"

namespace tarnwick::join {
namespace {

constexpr std::string_view kProtonRootDrive = "Z:";

}  // namespace

std::optional<std::string> game_path_text(const std::filesystem::path& path) {
  const std::string& native = path.native();
  if (!platform::is_valid_utf8(native)) return std::nullopt;
  std::string text(kProtonRootDrive);
  text += native;
  std::replace(text.begin() + static_cast<std::ptrdiff_t>(kProtonRootDrive.size()), text.end(), '/', '\\');
  return text;
}

std::vector<std::string> game_link_names(std::span<const std::pair<std::uint64_t, std::string>> mods) {
  std::vector<std::string> names;
  names.reserve(mods.size());
  for (const auto& mod : mods) names.push_back(id_link_name(mod.first));
  return names;
}

std::string game_mod_path(std::string_view /*dayz_folder_text*/, std::string_view link_name) {
  return fmt::format("{}\\{}", kLinkFolderName, link_name);
}

}  // namespace tarnwick::join
