#include "steam/local_system.hpp"

#include <memory>
#include <optional>

#include "platform/env.hpp"
#include "platform/home.hpp"
#include "platform/process.hpp"

namespace tarnwick {
namespace {

// Where Flatpak keeps what is installed for every user (flatpak(1),
// flatpak-installation(5)), unless FLATPAK_SYSTEM_DIR names another folder,
// as it does for flatpak itself; further system installations that
// /etc/flatpak/installations.d may name are not looked at.
constexpr std::string_view kFlatpakSystemInstallation = "/var/lib/flatpak";
constexpr std::string_view kFlatpakSystemDirSetting = "FLATPAK_SYSTEM_DIR";

std::filesystem::path flatpak_system_installation() {
  auto set = platform::get_env(kFlatpakSystemDirSetting);
  return std::filesystem::path(set && !set->empty() ? *set : std::string(kFlatpakSystemInstallation));
}

// Flatpak keeps what is installed for the user in "flatpak" of the user's
// data folder, unless FLATPAK_USER_DIR names another (flatpak's
// flatpak_get_user_base_dir_location); nothing when neither moves it from
// ~/.local/share/flatpak. The data folder follows the base-directory rules:
// $XDG_DATA_HOME when it is set to an absolute path, a relative one being
// ignored.
constexpr std::string_view kFlatpakUserDirSetting = "FLATPAK_USER_DIR";
constexpr std::string_view kDataHomeSetting = "XDG_DATA_HOME";

std::optional<std::filesystem::path> flatpak_user_installation() {
  if (auto set = platform::get_env(kFlatpakUserDirSetting); set && !set->empty()) return std::filesystem::path(*set);
  if (auto data = platform::get_env(kDataHomeSetting); data && !data->empty() && data->front() == '/')
    return std::filesystem::path(*data) / "flatpak";
  return std::nullopt;
}

}  // namespace

bool program_on_path(std::string_view program) { return platform::find_program(program).has_value(); }

LocalSystem local_system() {
  return LocalSystem{platform::home_folder(), platform::get_env("USER"), &platform::list_processes,
                     platform::current_user_id(), &program_on_path,
                     flatpak_system_installation(), flatpak_user_installation()};
}

LocalSystem reading_processes_once(LocalSystem sys) {
  if (!sys.processes) return sys;
  auto read = std::make_shared<std::optional<std::vector<platform::ProcessEntry>>>();
  sys.processes = [list = std::move(sys.processes), read] {
    if (!*read) *read = list();
    return **read;
  };
  return sys;
}

}  // namespace tarnwick
