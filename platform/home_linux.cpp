#include "platform/home.hpp"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/env.hpp"

namespace platform {

std::optional<std::filesystem::path> home_folder() {
  if (auto home = get_env("HOME"); home && !home->empty() && home->front() == '/')
    return std::filesystem::path(*home);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found ||
      !found->pw_dir || found->pw_dir[0] != '/')
    return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

}  // namespace platform
