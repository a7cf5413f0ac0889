#pragma once
// What Steam itself leaves in a library when it has installed a Workshop
// item, as the simulated Steam writes it: the item's content folder (its
// mod.cpp and meta.cpp and one addon) and the item's records in the
// library's Workshop manifest, steamapps/workshop/appworkshop_221100.acf.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vestrel_steam {

struct InstalledFiles {
  std::filesystem::path library;  // the Steam library root
  std::filesystem::path folder;   // the item's content folder
  std::uint64_t id = 0;
  std::string title;
  std::uint64_t size = 0;  // the manifest's size, which the folder's files add up to
  std::uint32_t time_updated = 0;
};

// The manifest id the simulation gives a version of an item: 5 * 10^18 plus
// its time stamp, so an installed item is never outdated by itself, and the
// dev backend's stand-in for the Steam Web API names the same version alike.
std::string sim_manifest_id(std::uint32_t time_updated);

// Writes the content folder and adds or replaces the item's records in the
// manifest, keeping every other item. A manifest that can't be read is
// begun afresh, as Steam does.
std::expected<void, std::string> write_installed_item(const InstalledFiles& item);

// The manifest text with the item's two records set (exposed for tests).
std::string manifest_with_item(std::string_view old_text, const InstalledFiles& item);

}  // namespace vestrel_steam
