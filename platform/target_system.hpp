#pragma once
// Which system this build is for. Only the few texts that name the system's
// own parts (its file manager, its menus, its task list) ask: on Windows they
// say "Explorer" and "the Start menu", here the desktop's plain equivalents.

namespace platform {

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

}  // namespace platform
