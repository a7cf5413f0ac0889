#pragma once
// The mod links in the game folder: <DayZ folder>/!tarnwick/@<name>, one per
// mod of the server, each pointing at the mod's Workshop folder (a symbolic
// link here, an NTFS junction on Windows). DayZ's "-mod=" names the links,
// so the game's command line holds short names of Tarnwick's choosing
// (game_link_names) rather than paths into Steam's libraries.
//
// Only links are ever removed, and never followed while removing: a real
// folder or file in the link folder, or anything not named "@…", is left as
// it is.
//
// A link to a mod in the library that holds DayZ (where Steam puts a game's
// Workshop content) is relative, so that it leads through that library by
// whichever path the library is reached: a Flatpak Steam's sandbox reaches
// that Steam's data folder both as its home and at its host path, and a
// drive holding a library may be mounted at another place. A link into
// another library holds the absolute path.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::join {

inline constexpr std::string_view kLinkFolderName = "!tarnwick";

struct ModLink {
  std::string name;                // begins "@", holds no slash or backslash
  std::filesystem::path target;    // the mod's installed Workshop folder
  std::uint64_t id = 0;
  bool operator==(const ModLink&) const = default;
};

// The path, all links resolved, ends in steamapps/workshop/content/221100/<id>
// (components compared without regard to ASCII case).
bool is_workshop_folder_of(const std::filesystem::path& path, std::uint64_t id);

// Brings <folder>/!tarnwick in step with `links`: checks every target before
// changing anything, removes "@" links that are not wanted, keeps a wanted
// link that already leads to its target and re-makes one that leads
// elsewhere or nowhere, or is written otherwise than it would be made now.
// Answers the paths of the wanted links.
std::expected<std::vector<std::filesystem::path>, std::string> make_mod_links(
    const std::filesystem::path& folder, std::span<const ModLink> links);

// One link at `path` (whose folder must exist) to the target folder.
std::expected<void, std::string> create_junction(const std::filesystem::path& path,
                                                 const std::filesystem::path& target);

// Removes the link at `path`, never what it leads to; anything that isn't a
// link is refused.
std::expected<void, std::string> remove_link(const std::filesystem::path& path);

}  // namespace tarnwick::join
