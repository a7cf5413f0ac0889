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
#include <system_error>

namespace platform {

enum class Durability {
  kRenameOnly,  // rename without flushing the data first
  kFlushed,     // flush the temporary file to the disk before the rename
};

// The file-system calls an atomic write makes, behind one seam: the program
// uses system_files(), a test hands in its own to make any step fail.
class FileCalls {
 public:
  using Handle = std::intptr_t;
  virtual ~FileCalls() = default;
  // Creates `path`, which must not exist yet, open for writing.
  virtual std::expected<Handle, std::error_code> create_new(const std::filesystem::path& path) = 0;
  virtual std::error_code write_all(Handle file, std::string_view bytes) = 0;
  // The file's data reaches the disk.
  virtual std::error_code flush(Handle file) = 0;
  // The handle is gone whatever the answer.
  virtual std::error_code close(Handle file) = 0;
  // Puts `from` in the place of `to` in one step, replacing what is there.
  virtual std::error_code replace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual std::error_code remove(const std::filesystem::path& path) = 0;
};

FileCalls& system_files();

// Leaves nothing behind when it fails: the temporary file is deleted on every
// failure after its creation. Stale temporaries of the same target (from a
// process that died while writing it) are deleted first.
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target,
                                                   std::string_view bytes,
                                                   Durability durability = Durability::kFlushed,
                                                   FileCalls& files = system_files());

// The temporary files of atomic writes are named "{target}.tmp-{process id}-{n}".
// The id of the process that wrote `file_name`, when it is such a name (of
// `target_name` only, when that is given).
std::optional<std::uint32_t> temporary_file_writer(std::string_view file_name,
                                                   std::string_view target_name = {});

// Deletes from `folder` the temporary files of atomic writes (of `target_name`
// only, when given) whose writer died before it finished: its process no
// longer runs, or it had this process's id before this process started.
// Failures are ignored.
void remove_stale_temporaries(const std::filesystem::path& folder, std::string_view target_name = {});

// The whole file, or nullopt when it cannot be opened or read. `limit` caps the
// bytes read: a larger file gives nullopt.
std::optional<std::string> read_file(const std::filesystem::path& path,
                                     std::uint64_t limit = UINT64_MAX);

// Reads a regular file from its start, handing `take` one piece of at most
// `piece_size` bytes at a time, for files too large to hold whole. False when
// it can't be opened or a read fails (the pieces handed over stay handed).
bool read_file_pieces(const std::filesystem::path& path, std::size_t piece_size,
                      const std::function<void(std::string_view piece)>& take);

// At most the first `max_bytes` of a regular file (the whole file when it is
// shorter), or nullopt when it is not a regular file or can't be read. Never
// waits on a fifo or device put in a file's place.
std::optional<std::string> read_file_head(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace platform
