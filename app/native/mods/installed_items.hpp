#pragma once
// Which Workshop items of DayZ are on disk in the Steam libraries given, and
// what the same library's manifest says about them. Nothing here fails or
// keeps state: a file or folder that can't be read counts as empty.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "mods/workshop_manifest.hpp"

namespace tarnwick::mods {

struct InstalledItem {
  std::filesystem::path folder;  // <library>/steamapps/workshop/content/221100/<id>
  std::optional<AcfItem> acf;    // from the installed list of the same library's manifest
};

// Each id once, from the first library (in the given order) that holds a
// non-empty folder for it.
using InstalledItems = std::unordered_map<std::uint64_t, InstalledItem>;

struct InstalledMod {
  std::uint64_t id = 0;
  std::filesystem::path folder;
  bool outdated = false;
};

// One Steam library as the mods scan walks it.
struct WorkshopLibrary {
  std::filesystem::path library;
  std::filesystem::path content;    // steamapps/workshop/content/221100
  std::filesystem::path downloads;  // steamapps/workshop/downloads
  std::filesystem::path temp;       // steamapps/workshop/temp
  WorkshopManifest manifest;
};

std::filesystem::path workshop_folder(const std::filesystem::path& library);  // steamapps/workshop
std::filesystem::path workshop_content_folder(const std::filesystem::path& library);
std::filesystem::path workshop_manifest_path(const std::filesystem::path& library);

// The library's manifest; missing, unreadable or not UTF-8 gives empty maps.
WorkshopManifest read_library_manifest(const std::filesystem::path& library);

// The libraries in steam_libraries order, as many of them as the caller
// decides count (every one, one Steam's, or those one Steam doesn't list).
// An id whose folder is missing or empty is not installed, whatever the
// manifest says; a folder with content that the manifest doesn't list is
// installed, without a record.
InstalledItems installed_workshop_items(std::span<const std::filesystem::path> libraries);

std::optional<InstalledMod> find_installed_item(const InstalledItems& items, std::uint64_t id);

// One record per library, in the given order; no folder is tested.
std::vector<WorkshopLibrary> workshop_library_paths(std::span<const std::filesystem::path> libraries);

}  // namespace tarnwick::mods
