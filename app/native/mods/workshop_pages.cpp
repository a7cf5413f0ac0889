#include "mods/workshop_pages.hpp"

#include <fmt/format.h>

#include "platform/desktop/open_uri.hpp"
#include "steam/steam_detect.hpp"

namespace tarnwick {
namespace mods {
namespace {

constexpr std::string_view kCommunity = "https://steamcommunity.com";
constexpr std::string_view kSteamItemPage = "steam://url/CommunityFilePage/";
constexpr std::string_view kSteamWorkshopHome = "steam://url/SteamWorkshopPage/";

}  // namespace

std::string workshop_page_url(std::uint64_t id, bool web) {
  if (web) return fmt::format("{}/sharedfiles/filedetails/?id={}", kCommunity, id);
  return fmt::format("{}{}", kSteamItemPage, id);
}

std::string workshop_home_url(bool web) {
  if (web) return fmt::format("{}/app/{}/workshop/", kCommunity, kDayzAppId);
  return fmt::format("{}{}", kSteamWorkshopHome, kDayzAppId);
}

bool is_openable_url(std::string_view url) { return !url.empty() && !url.starts_with('-'); }

}  // namespace mods

std::expected<void, std::string> open_url(std::string_view url) {
  if (!mods::is_openable_url(url)) return std::unexpected(std::string(kLinkNotOpened));
  if (auto opened = platform::desktop::open_uri(url); !opened) return std::unexpected(std::string(kLinkNotOpened));
  return {};
}

}  // namespace tarnwick
