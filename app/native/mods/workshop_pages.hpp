#pragma once
// Links handed to the desktop: a mod's Workshop page and DayZ's Workshop
// home, in the Steam client (Steam's own URL scheme) or in the web browser.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tarnwick {

inline constexpr std::string_view kLinkNotOpened = "Steam couldn't open the Workshop page.";

// Asks the desktop to open the link with its default handler, through an
// argument list, never a shell. A link beginning with "-" could read as an
// option to the handler and is refused. Every failure answers
// kLinkNotOpened; a caller with a text of its own puts it in its place.
std::expected<void, std::string> open_url(std::string_view url);

namespace mods {

// "steam://url/CommunityFilePage/{id}", or with `web` the community page
// "https://steamcommunity.com/sharedfiles/filedetails/?id={id}".
std::string workshop_page_url(std::uint64_t id, bool web);
// "steam://url/SteamWorkshopPage/221100", or the community's DayZ Workshop.
std::string workshop_home_url(bool web);

// Whether open_url hands this text on at all.
bool is_openable_url(std::string_view url);

}  // namespace mods
}  // namespace tarnwick
