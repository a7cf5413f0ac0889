#pragma once
// Files the program owns. Every file the program writes goes through
// write_file_atomic: a temporary file beside the target, then a rename over it,
// so a crash leaves either the old or the new content, never a mix.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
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

// Reads a regular file from its start, handing `take` one piece of at most
// `piece_size` bytes at a time, for files too large to hold whole. False when
// it can't be opened or a read fails (the pieces handed over stay handed).
bool read_file_pieces(const std::filesystem::path& path, std::size_t piece_size,
                      const std::function<void(std::string_view piece)>& take);

}  // namespace platform
