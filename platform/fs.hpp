#pragma once
// Files the program owns. Every file the program writes goes through
// write_file_atomic: a temporary file beside the target, then a rename over it,
// so a crash leaves either the old or the new content, never a mix.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class Durability {
  kRenameOnly,  // rename without flushing the data first
  kFlushed,     // flush the temporary file to the disk before the rename
};

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target,
                                                   std::string_view bytes,
                                                   Durability durability = Durability::kFlushed);

// The whole file, or nullopt when it cannot be opened or read. `limit` caps the
// bytes read: a larger file gives nullopt.
std::optional<std::string> read_file(const std::filesystem::path& path,
                                     std::uint64_t limit = UINT64_MAX);

// At most the first `max_bytes` of a regular file (the whole file when it is
// shorter), or nullopt when it is not a regular file or can't be read. Never
// waits on a fifo or device put in a file's place.
std::optional<std::string> read_file_head(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace platform
