#include "platform/user_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/env.hpp"

namespace platform {
namespace {

std::optional<std::string> home_folder() {
  if (auto home = get_env("HOME"); home && !home->empty()) return home;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir)
    return std::string(found->pw_dir);
  return std::nullopt;
}

}  // namespace

std::expected<std::filesystem::path, std::string> user_data_folder() {
  // The base-directory rules say a relative value is to be ignored.
  if (auto xdg = get_env("XDG_DATA_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/')
    return std::filesystem::path(*xdg);
  auto home = home_folder();
  if (!home) return std::unexpected(std::string("no home folder is known for this user"));
  return std::filesystem::path(*home) / ".local" / "share";
}

std::expected<std::filesystem::path, std::string> program_path() {
  std::vector<char> buf(4096);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::unexpected(std::string(std::strerror(errno)));
    if (static_cast<std::size_t>(n) < buf.size()) return std::filesystem::path(std::string(buf.data(), n));
    buf.resize(buf.size() * 2);
  }
}

}  // namespace platform
