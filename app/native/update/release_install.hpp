#pragma once
// Installing a verified release on Linux: the payload is a tar archive of
// the program folder ("tarnwick" and "tarnwick-steam" at its top). It is
// unpacked into a new private folder beside the program, then each program
// file is moved over the old one in one step; the main program goes last, so
// a failure part-way leaves the old main program in place.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::update {

inline constexpr std::string_view kMainProgram = "tarnwick";
inline constexpr std::string_view kHelperProgram = "tarnwick-steam";
// Unpacking folders start with this, so a left-over one is recognisable.
inline constexpr std::string_view kUnpackPrefix = ".tarnwick-update-";

// Unpacks the archive into `folder` (which exists and is empty) and answers
// the names of the files, in archive order. Only regular files at the top
// of the archive are accepted (a leading "./" is allowed, as is the entry
// "./" itself), each once, and both program files must be there: absolute
// names, ".." and links are refused, and libarchive's secure extraction
// refuses ".." and writing through a link as well.
std::expected<std::vector<std::string>, std::string> unpack_release(std::string_view archive,
                                                                    const std::filesystem::path& folder);

// Unpacks the archive beside the program and moves its files into
// `program_folder`. Answers the path of the new main program.
std::expected<std::filesystem::path, std::string> install_release(std::string_view archive,
                                                                  const std::filesystem::path& program_folder);

}  // namespace tarnwick::update
