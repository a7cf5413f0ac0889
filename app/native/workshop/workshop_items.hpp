#pragma once
// Workshop item details from the backend for the Browse Workshop page and
// the item cache: up to 60 ids at once, the backend's document handed to
// the page unread.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/dispatch.hpp"

namespace tarnwick::workshop {

inline constexpr std::size_t kMaxItemsPerFetch = 60;
inline constexpr std::string_view kItemsIdsRange = "1 to 60 Workshop ids";

// base + "/v1/workshop/items?ids=" + the ids joined by ",", in the order
// given, repeats kept.
std::expected<std::string, std::string> workshop_items_path(std::string_view base, std::span<const std::uint64_t> ids);

// `base` is the page's and plays no part: the address is the backend setting's.
Answer fetch_workshop_items_command(const CallContext& ctx, std::optional<std::string> base,
                                    std::vector<std::uint64_t> ids);

}  // namespace tarnwick::workshop
