#pragma once
#include <filesystem>
#include <optional>

namespace platform {

// The user's home folder: $HOME when it holds an absolute path, otherwise the
// folder the account database names. Nothing when neither is known.
std::optional<std::filesystem::path> home_folder();

}  // namespace platform
