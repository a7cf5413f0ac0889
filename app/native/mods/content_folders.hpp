#pragma once
// Steam's Workshop content folders for DayZ and the one rule for touching a
// mod's folder: the program measures or deletes only a folder whose real
// location (every link resolved) lies directly inside a library's
// steamapps/workshop/content/221100.
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::mods {

inline constexpr std::string_view kNotAWorkshopMod = "That isn't a Workshop mod.";
inline constexpr std::string_view kFolderNotOnDisk = "This mod's folder isn't on disk. Try Check & repair.";
inline constexpr std::string_view kNoWorkshopFolder = "Steam's Workshop folder for DayZ wasn't found.";
inline constexpr std::string_view kOutsideWorkshop = "Tarnwick only opens mod folders inside Steam's Workshop folder.";

// <library>/steamapps/workshop/content/221100 of each library, in order; the
// disk is not looked at.
std::vector<std::filesystem::path> workshop_content_dirs(std::span<const std::filesystem::path> libraries);

// The real path of the mod's folder in the first content folder that has
// anything under the id's name. `id` is 1 to 20 ASCII digits, not all '0'.
std::expected<std::filesystem::path, std::string> find_mod_folder(std::span<const std::filesystem::path> content_dirs,
                                                                  std::string_view id);

// The real path of `folder` when it is a folder directly inside the real
// path of `content`.
std::expected<std::filesystem::path, std::string> ensure_inside_workshop(const std::filesystem::path& content,
                                                                         const std::filesystem::path& folder);

}  // namespace tarnwick::mods
