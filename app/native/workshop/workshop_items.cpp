/*
 * Turns a list of item ids into a backend address and hands the backend's answer on as bytes. The
 * ids are checked while the address is built, so a refused list never becomes a request.
 */
#include "workshop/workshop_items.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "backend/backend.hpp"

namespace tarnwick::workshop {

std::expected<std::string, std::string> workshop_items_path(std::string_view base, std::span<const std::uint64_t> ids) {
  if (ids.empty() || ids.size() > kMaxItemsPerFetch || std::ranges::find(ids, std::uint64_t{0}) != ids.end())
    return std::unexpected(std::string(kItemsIdsRange));
  return fmt::format("{}/v1/workshop/items?ids={}", base, fmt::join(ids, ","));
}

Answer fetch_workshop_items_command(const CallContext&, std::optional<std::string>, std::vector<std::uint64_t> ids) {
  auto base = backend_url();
  // The address is resolved first, so its error is the one reported even when the ids are bad too.
  if (!base) return std::unexpected(std::move(base.error()));
  auto url = workshop_items_path(*base, ids);
  if (!url) return std::unexpected(std::move(url.error()));
  return bytes_answer(backend_get_task(*url));
}

}  // namespace tarnwick::workshop
