#pragma once
// Texts that name the system's own parts (its file manager, its menus, its
// task list, its password store): each build takes the words of the system it
// is built for, from a file of that system's words only.

#ifdef _WIN32
#include "shell/system_words_windows.hpp"
#else
#include "shell/system_words_linux.hpp"
#endif
