#pragma once
// The Steam Web API's Workshop details request as the details cache uses it:
// the current content manifest and update time of each item. The API's base
// address is a setting, so that development and tests talk to a local fake.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "workshop/details_cache.hpp"

namespace tarnwick::workshop {

inline constexpr std::string_view kSteamWebApiSetting = "TARNWICK_STEAM_WEB_API_URL";
inline constexpr std::string_view kSteamWebApiDefault = "https://api.steampowered.com";
inline constexpr std::string_view kDetailsPath = "/ISteamRemoteStorage/GetPublishedFileDetails/v1/";
inline constexpr std::size_t kDetailsChunk = 100;
inline constexpr std::size_t kDetailsReplyLimit = 10 * 1024 * 1024;

// The setting, or the public host: trimmed, trailing "/" removed; HTTPS, or
// plain HTTP to this machine only.
std::expected<std::string, std::string> steam_web_api_url();
std::expected<std::string, std::string> normalise_steam_web_api_url(std::string_view value);

// Ids 0 are dropped; the rest go in chunks of 100, one POST each. Any failed
// chunk fails the whole call. No ids: nothing is sent.
std::expected<PublishedVersions, std::string> fetch_published_file_details_from(
    const std::string& base, std::span<const std::uint64_t> ids);

// The same, at the address of the setting.
std::expected<PublishedVersions, std::string> fetch_published_file_details(std::span<const std::uint64_t> ids);

}  // namespace tarnwick::workshop
