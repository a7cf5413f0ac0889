#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace platform::desktop {

// Shows a folder in the desktop's file manager: with `select`, its parent
// folder with it selected; otherwise the folder itself. Asks the file manager
// on the session bus first and falls back to the folder's default handler
// (which cannot select). The error is the system's text of the last failure.
std::expected<void, std::string> show_in_file_manager(const std::filesystem::path& folder, bool select);

}  // namespace platform::desktop
