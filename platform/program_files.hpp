#pragma once
// Replacing the running program's own files and handing over to the new
// program: what installing an update needs of the system.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A new folder inside `parent` that only this user can enter, named
// `prefix` followed by random characters.
std::expected<std::filesystem::path, std::string> make_private_folder(const std::filesystem::path& parent,
                                                                      std::string_view prefix);

// Moves `from` over `to` in one step (both in the same file system). A
// running program may be replaced this way: it keeps running from the old
// file, and the next start reads the new one.
std::expected<void, std::string> replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Read and run for everyone, written only by the owner (rwxr-xr-x). A
// folder given the same mode can be entered and listed by everyone.
std::expected<void, std::string> make_program_file(const std::filesystem::path& file);

// The file's or folder's content (for a folder: its entries) has reached the
// disk, so a rename that makes it the one in use can't outlast it after a
// power cut.
std::expected<void, std::string> flush_to_disk(const std::filesystem::path& path);

// The arguments this process was started with, without the program itself.
std::expected<std::vector<std::string>, std::string> own_arguments();

// Starts `program` with `args` as soon as this process has ended. It gets
// this process's environment and standard streams and nothing else, and
// does not end with it. A program that can't be run is reported here.
std::expected<void, std::string> start_after_exit(const std::filesystem::path& program,
                                                  const std::vector<std::string>& args);

}  // namespace platform
