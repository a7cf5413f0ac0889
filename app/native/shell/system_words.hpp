#pragma once
// Texts that name the system's own parts (its file manager, its menus, its
// task list): each build takes the words of the system it is built for, from a
// file of that system's words only. The password store's words come with its
// answers, from the platform layer's file for the system (credentials_*).

#ifdef _WIN32
#include "shell/system_words_windows.hpp"
#else
#include "shell/system_words_linux.hpp"
#endif
