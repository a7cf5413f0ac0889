#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace platform {

// The per-user folder for application data: $XDG_DATA_HOME when it is an
// absolute path, else ~/.local/share. An error when no home folder is known.
std::expected<std::filesystem::path, std::string> user_data_folder();

// The full path of the running program file.
std::expected<std::filesystem::path, std::string> program_path();

}  // namespace platform
