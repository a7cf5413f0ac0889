#include "platform/desktop/launch_context_linux.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.hpp"

namespace platform::desktop {

GAppLaunchContext* passed_on_launch_context() {
  GAppLaunchContext* context = g_app_launch_context_new();
  const std::vector<std::string> passed = passed_on_environment();
  gchar** own = g_get_environ();
  for (gchar** e = own; e && *e; ++e) {
    const std::string_view entry(*e);
    if (std::ranges::find(passed, entry) != passed.end()) continue;
    g_app_launch_context_unsetenv(context, std::string(entry.substr(0, entry.find('='))).c_str());
  }
  g_strfreev(own);
  return context;
}

}  // namespace platform::desktop
