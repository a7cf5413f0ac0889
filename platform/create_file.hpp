#pragma once
// Creating a file that must never be replaced once it exists (a backup made
// before the first change of someone else's file).
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

enum class CreateOutcome { kCreated, kAlreadyThere };

// Writes `bytes` to `target` only when nothing is there yet. The content is
// written and flushed under a temporary name first and then linked into place,
// so `target` appears complete or not at all and an existing file is never
// touched. The error is the system's text alone.
std::expected<CreateOutcome, std::string> create_file_exclusive(
    const std::filesystem::path& target, std::string_view bytes);

}  // namespace platform
