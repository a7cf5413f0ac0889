#pragma once
// The download request: get every item subscribed, downloaded and installed
// by Steam, or give up on it with a message, reporting as it goes.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "helper.hpp"

namespace vestrel_steam {

struct WorkshopDetail {
  std::uint32_t time_updated = 0;
  std::string title;
};
using WorkshopDetails = std::map<WorkshopId, WorkshopDetail>;

// Asks Steam about the ids in batches of at most 50, accepting cached answers
// up to `max_age_seconds` old, and waits up to 15 seconds for the answers.
WorkshopDetails query_workshop_details(SteamConnection& steam, Session& session,
                                       std::span<const WorkshopId> ids,
                                       std::uint32_t max_age_seconds);

struct ItemVerdict {
  enum Kind { Ready, Wait, Retry, MetadataOnly, Fail } kind;
  std::string_view message;  // Fail only
  bool operator==(const ItemVerdict&) const = default;
};

// What to do with a downloading item, from its state word (with the
// needs-update bit added when the engine forced the update), the whole
// seconds since it last changed and the download requests made so far.
ItemVerdict item_verdict(std::uint32_t word, std::uint64_t seconds, std::uint32_t attempts);

// `refetch`: of the ids, those Steam is asked for even when it has them
// subscribed, installed and current (Steam's way to update an installed item
// is a download request); each is watched as an update until Steam answers.
RunEnd run_download(SteamConnection& steam, Session& session, std::span<const WorkshopId> ids,
                    std::span<const WorkshopId> refetch = {});

}  // namespace vestrel_steam
