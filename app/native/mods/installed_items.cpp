#include "mods/installed_items.hpp"

#include <system_error>

#include "steam/plain_text.hpp"
#include "steam/steam_detect.hpp"
#include "steam/vdf.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

bool non_empty_folder(const fs::path& p) {
  std::error_code ec;
  fs::directory_iterator it(p, ec);
  return !ec && it != fs::directory_iterator();
}

// Steam writes "0" for a manifest it does not know yet.
bool known_manifest(std::string_view m) { return !m.empty() && m != "0"; }

}  // namespace

std::map<std::uint64_t, WorkshopItemDetails> workshop_item_details(std::string_view acf_text) {
  std::map<std::uint64_t, WorkshopItemDetails> out;
  auto doc = vdf::parse(acf_text);
  if (!doc) return out;
  const vdf::Node* details = doc->path({"AppWorkshop", "WorkshopItemDetails"});
  if (!details) return out;
  for (const auto& item : details->children) {
    auto id = parse_u64(item.key);
    if (!id || !item.is_block || out.contains(*id)) continue;
    WorkshopItemDetails d;
    if (auto v = item.value("manifest")) d.manifest = *v;
    if (auto v = item.value("latest_manifest")) d.latest_manifest = std::string(*v);
    if (auto v = item.value("timeupdated")) d.timeupdated = parse_u64(*v).value_or(0);
    if (auto v = item.value("latest_timeupdated")) d.latest_timeupdated = parse_u64(*v);
    out.emplace(*id, std::move(d));
  }
  return out;
}

std::map<std::uint64_t, InstalledItem> installed_workshop_items(
    std::span<const fs::path> libraries) {
  std::map<std::uint64_t, InstalledItem> items;
  const std::string app = std::to_string(kDayzAppId);
  for (const auto& lib : libraries) {
    const fs::path workshop = lib / "steamapps" / "workshop";
    const fs::path content = workshop / "content" / app;
    std::optional<std::map<std::uint64_t, WorkshopItemDetails>> manifest;  // read on first need
    for (auto& [id, folder] : workshop_id_folders(content)) {
      if (items.contains(id) || !non_empty_folder(folder)) continue;
      if (!manifest) {
        auto text = read_utf8_file(workshop / ("appworkshop_" + app + ".acf"));
        manifest = text ? workshop_item_details(*text) : decltype(manifest)::value_type{};
      }
      InstalledItem item{lib, folder, std::nullopt};
      if (auto d = manifest->find(id); d != manifest->end()) item.details = d->second;
      items.emplace(id, std::move(item));
    }
  }
  return items;
}

bool update_due(const WorkshopItemDetails& d) {
  if (known_manifest(d.manifest) && d.latest_manifest && known_manifest(*d.latest_manifest))
    return d.manifest != *d.latest_manifest;
  return d.latest_timeupdated && d.timeupdated < *d.latest_timeupdated;
}

}  // namespace tarnwick
