/*
 * Builds a new launch context and unsets each variable env_kept_here() names, leaving this
 * process's own environment alone.
 */
#include "platform/desktop/launch_context_linux.hpp"

#include "platform/env.hpp"

namespace platform::desktop {

GAppLaunchContext* passed_on_launch_context() {
  GAppLaunchContext* context = g_app_launch_context_new();
  for (const auto& name : env_kept_here()) g_app_launch_context_unsetenv(context, name.c_str());
  return context;
}

}  // namespace platform::desktop
