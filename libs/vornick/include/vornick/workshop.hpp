#pragma once
// Both ends of the Steam Web API call ISteamRemoteStorage/GetPublishedFileDetails/v1:
// the form body of the request and a strict reader of its JSON reply. The
// transfer (an HTTP POST with content type application/x-www-form-urlencoded,
// at most 100 ids per request) belongs to the caller.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vornick/error.hpp"

namespace vornick {

struct WorkshopItem {
  std::uint64_t publishedfileid = 0;
  std::uint32_t result = 0;
  std::string title;
  std::uint64_t file_size = 0;
  std::uint64_t time_updated = 0;
  std::uint64_t hcontent_file = 0;
  std::uint32_t visibility = 0;
  bool banned = false;
  std::uint32_t consumer_app_id = 0;
  std::uint64_t subscriptions = 0;
  std::string preview_url;
  std::string description;
  std::vector<std::string> tags;
  std::uint64_t time_created = 0;

  bool operator==(const WorkshopItem&) const = default;
};

std::string published_file_details_form(std::span<const std::uint64_t> ids);

// One bad member anywhere fails the whole reply (Malformed); a reply that is
// well formed but reports failure with no items is Http.
std::expected<std::vector<WorkshopItem>, QueryError> parse_published_file_details(std::string_view body);

}  // namespace vornick
