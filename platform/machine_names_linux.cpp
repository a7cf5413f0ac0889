#include "platform/machine_names.hpp"

#include <limits.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/env.hpp"

namespace platform {

std::optional<std::string> login_name() {
  if (auto user = get_env("USER"); user && !user->empty()) return user;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name ||
      found->pw_name[0] == '\0')
    return std::nullopt;
  return std::string(found->pw_name);
}

std::optional<std::string> computer_name() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return std::nullopt;
  return std::string(name);
}

}  // namespace platform
