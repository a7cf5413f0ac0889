#pragma once
// The mods state held in the application state. Its scan and history caches,
// the single mods-check slot and the shared Workshop details cache join this
// record with the mods subsystem.
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>

namespace tarnwick::mods {

// Fetches Workshop item details for the given ids from the Steam Web API;
// answers the raw JSON document or an error text.
using DetailsFetcher =
    std::function<std::expected<std::string, std::string>(std::span<const std::uint64_t> ids)>;

struct ModsState {
  explicit ModsState(DetailsFetcher fetcher) : fetch_details(std::move(fetcher)) {}

  DetailsFetcher fetch_details;
};

}  // namespace tarnwick::mods
