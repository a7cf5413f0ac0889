#pragma once
// What programs opened through the desktop's handlers (a link's browser, the
// file manager) start with.
#include <gio/gio.h>

namespace platform::desktop {

// A launch context (the caller's to unref) whose programs get this process's
// environment as any program it starts does (passed_on_environment).
GAppLaunchContext* passed_on_launch_context();

}  // namespace platform::desktop
