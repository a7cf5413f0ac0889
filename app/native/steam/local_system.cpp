#include "steam/local_system.hpp"

#include "platform/env.hpp"
#include "platform/home.hpp"

namespace tarnwick {

LocalSystem local_system() {
  return LocalSystem{platform::home_folder(), platform::get_env("USER"), &platform::list_processes,
                     platform::current_user_id()};
}

}  // namespace tarnwick
