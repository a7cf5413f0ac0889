#pragma once
// Which Workshop items of DayZ are on disk, across all Steam libraries, and
// what Steam's Workshop manifest says about their updates.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarnwick {

// An item's entry under WorkshopItemDetails in appworkshop_221100.acf.
struct WorkshopItemDetails {
  std::string manifest;
  std::optional<std::string> latest_manifest;
  std::uint64_t timeupdated = 0;
  std::optional<std::uint64_t> latest_timeupdated;
};

struct InstalledItem {
  std::filesystem::path library;  // the library that holds it
  std::filesystem::path folder;   // its content folder
  std::optional<WorkshopItemDetails> details;
};

// The WorkshopItemDetails entries of a Workshop manifest, by id. A manifest
// that cannot be read gives none.
std::map<std::uint64_t, WorkshopItemDetails> workshop_item_details(std::string_view acf_text);

// Every id with a non-empty content folder in some library; the first library
// in list order that holds an id gives its record.
std::map<std::uint64_t, InstalledItem> installed_workshop_items(
    std::span<const std::filesystem::path> libraries);

// Steam has a newer version than the one on disk.
bool update_due(const WorkshopItemDetails& d);

}  // namespace tarnwick
