#include <algorithm>

#include "join/game_launcher.hpp"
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

}  // namespace tarnwick::join
