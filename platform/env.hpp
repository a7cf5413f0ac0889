#pragma once
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// One variable of the process environment as the OS holds it (raw bytes).
std::optional<std::string> get_env(std::string_view name);

// Sets or removes one variable of this process's own environment (children
// started afterwards inherit it).
void set_env(std::string_view name, std::string_view value);
void unset_env(std::string_view name);

// Sets variables for the rest of the run that this process and what its
// libraries start themselves (the web engine's own processes) see, but that
// the programs this process starts don't (passed_on_environment). A variable
// already set keeps its own value and is passed on as before. Only for a
// program's first steps, before any thread runs: the C library's environment
// is not safe to change while another thread reads it, and the toolkit's
// libraries start threads that read it (fontconfig's loader, on a thread of
// its own, crashed the program when a variable was added meanwhile).
void set_env_kept_here(std::initializer_list<std::pair<std::string_view, std::string_view>> vars);

// The names set_env_kept_here set.
std::span<const std::string> env_kept_here();

// This process's environment as "NAME=value" texts, without the variables
// set_env_kept_here set: the environment of a program this process starts.
std::vector<std::string> passed_on_environment();

}  // namespace platform
