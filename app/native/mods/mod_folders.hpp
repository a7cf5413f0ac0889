#pragma once
// Where DayZ's Workshop folders lie and which folder belongs to a mod, and
// showing such a folder in the file manager. Only a folder whose real
// location (all links resolved) lies directly inside a library's Workshop
// content folder is ever shown. Deleting takes the entry itself instead:
// a mod whose folder is a link loses the link, nothing else.
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::mods {

inline constexpr std::string_view kNotAWorkshopMod = "That isn't a Workshop mod.";
inline constexpr std::string_view kModFolderMissing = "This mod's folder isn't on disk. Try Check & repair.";
inline constexpr std::string_view kWorkshopFolderMissing = "Steam's Workshop folder for DayZ wasn't found.";
inline constexpr std::string_view kOutsideWorkshop = "Tarnwick only opens mod folders inside Steam's Workshop folder.";

// <library>/steamapps/workshop/content/221100 for each library, in order;
// the disk is not looked at.
std::vector<std::filesystem::path> workshop_content_dirs(std::span<const std::filesystem::path> libraries);

// The real path of the mod's folder in the first content folder that has
// anything under the id's name. `id` must be 1 to 20 ASCII digits, not all 0.
std::expected<std::filesystem::path, std::string> find_mod_folder(
    std::span<const std::filesystem::path> content_dirs, std::string_view id);

// The mod's folder for deleting: the entry named by the id in the first
// content folder that has anything under that name, taken as it is. The
// content folder's real path is joined with the id and not resolved further,
// so when that entry is a link it is the link that is measured and deleted
// (it counts nothing and only the link goes), never what it leads to,
// inside the content folder or outside. An entry that is neither a folder
// nor a link is no mod folder.
std::expected<std::filesystem::path, std::string> find_mod_folder_entry(
    std::span<const std::filesystem::path> content_dirs, std::string_view id);

// The folder's real path when it is a folder whose parent is the content
// folder's real path.
std::expected<std::filesystem::path, std::string> ensure_inside_workshop(const std::filesystem::path& content_dir,
                                                                         const std::filesystem::path& folder);

// The real path of the existing content folder with the most mod folders;
// on a tie the later one.
std::expected<std::filesystem::path, std::string> find_workshop_folder(
    std::span<const std::filesystem::path> content_dirs);

// The path as text for the player: invalid UTF-8 becomes U+FFFD, and
// Windows' extended-length prefixes are dropped (\\?\UNC\s\x reads \\s\x,
// \\?\C:\x reads C:\x).
std::string display_path(const std::filesystem::path& path);

// Shows the folder (with `select`, selected in its parent). A path whose text
// holds a double quote or a control character is refused before anything
// starts.
using FolderOpener = std::function<std::expected<void, std::string>(const std::filesystem::path&, bool select)>;
std::expected<void, std::string> open_in_explorer(const std::filesystem::path& path, bool select,
                                                  const FolderOpener& opener);
std::expected<void, std::string> open_in_explorer(const std::filesystem::path& path, bool select);

}  // namespace tarnwick::mods
