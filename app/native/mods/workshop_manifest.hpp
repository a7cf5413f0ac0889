#pragma once
// Steam's manifest of the Workshop items it keeps for DayZ in one library,
// appworkshop_221100.acf: which items it installed, at which version, and
// which newer versions it knows of. Reading never fails; whatever makes no
// sense is left out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tarnwick::mods {

// What the manifest says about one Workshop item.
struct AcfItem {
  std::uint64_t size = 0;         // bytes on disk as Steam wrote them; 0 when unknown
  std::uint64_t timeupdated = 0;  // Steam's time of the installed version; 0 when unknown
  std::string manifest;           // Steam's id of the installed version; empty when unknown
  std::optional<std::string> latest_manifest;
  std::optional<std::uint64_t> latest_timeupdated;
  std::optional<std::uint64_t> bytesdownloaded;  // of a pending download
  std::optional<std::uint64_t> bytestodownload;
  bool operator==(const AcfItem&) const = default;
};

struct WorkshopManifest {
  // The items listed under WorkshopItemsInstalled; the details block may add
  // to their records.
  std::unordered_map<std::uint64_t, AcfItem> installed;
  // The items only the details block names: known to Steam, not installed.
  std::unordered_map<std::uint64_t, AcfItem> details_only;
};

inline constexpr std::string_view kManifestNameTemplate = "appworkshop_{}.acf";

// A Workshop id as a manifest key: an optional "+", then decimal digits (leading
// zeros allowed), within 64 bits.
std::optional<std::uint64_t> workshop_id_of_key(std::string_view key);

// Keys are compared without regard to ASCII case; values are taken as written.
WorkshopManifest parse_appworkshop_acf(std::string_view text);

// Steam has a newer version than the installed one: the manifest ids decide
// when both are known (neither empty nor "0"), else the time stamps.
bool item_outdated(const AcfItem& item);

}  // namespace tarnwick::mods
