#pragma once
// What the Steam and game functions read of the machine, gathered in one
// record so that tests can point them at a fake home and a fake process list.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/proc.hpp"

namespace tarnwick {

struct LocalSystem {
  std::optional<std::filesystem::path> home;  // the user's home folder
  std::optional<std::string> user_name;       // the login name, as the system holds it
  std::function<std::vector<platform::ProcessEntry>()> processes;
  std::optional<std::uint32_t> user_id;       // this process's user, as the process list counts users
  // Whether a program of that name is on PATH; none: no program is.
  std::function<bool(std::string_view program)> program_found;
  // Flatpak's system-wide installation; none: not looked at.
  std::optional<std::filesystem::path> flatpak_system_installation;
  // Flatpak's installation for this user where the environment moves it;
  // none: where it lies by default, ~/.local/share/flatpak below the home.
  std::optional<std::filesystem::path> flatpak_user_installation;
};

// The real machine: $HOME (or the account's home), $USER, the live process
// list, this process's user, its PATH, and Flatpak's installations where
// flatpak itself looks for them: the system-wide one in FLATPAK_SYSTEM_DIR,
// else /var/lib/flatpak; the user's in FLATPAK_USER_DIR, else in "flatpak"
// of the user's data folder ($XDG_DATA_HOME when it is an absolute path).
LocalSystem local_system();

// Whether a program of that name is on this process's PATH: the real
// machine's program_found.
bool program_on_path(std::string_view program);

// The same machine with its process list read at most once, on the first
// ask: for one call that asks it several times (not shared across threads).
LocalSystem reading_processes_once(LocalSystem sys);

}  // namespace tarnwick
