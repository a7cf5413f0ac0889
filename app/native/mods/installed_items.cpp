#include "mods/installed_items.hpp"

#include <string>
#include <system_error>

#include <fmt/format.h>

#include "steam/steam_detect.hpp"

namespace tarnwick::mods {
namespace fs = std::filesystem;
namespace {

bool listable_and_not_empty(const fs::path& p) {
  std::error_code ec;
  fs::directory_iterator it(p, ec);
  return !ec && it != fs::directory_iterator();
}

std::string app_id_text() { return std::to_string(kDayzAppId); }

}  // namespace

fs::path workshop_folder(const fs::path& library) { return library / "steamapps" / "workshop"; }

fs::path workshop_content_folder(const fs::path& library) {
  return workshop_folder(library) / "content" / app_id_text();
}

fs::path workshop_manifest_path(const fs::path& library) {
  return workshop_folder(library) / fmt::format(kManifestNameTemplate, kDayzAppId);
}

WorkshopManifest read_library_manifest(const fs::path& library) {
  auto text = read_utf8_file(workshop_manifest_path(library));
  return text ? parse_appworkshop_acf(*text) : WorkshopManifest{};
}

InstalledItems installed_workshop_items(std::span<const fs::path> libraries) {
  InstalledItems items;
  for (const auto& library : libraries) {
    const fs::path content = workshop_content_folder(library);
    const auto ids = installed_ids_in_folder(content);
    if (ids.empty()) continue;
    const WorkshopManifest manifest = read_library_manifest(library);
    for (auto id : ids) {
      if (items.contains(id)) continue;  // an earlier library won
      fs::path folder = content / std::to_string(id);
      // An empty folder is what Steam leaves of a removed or unfinished item:
      // a later library may still hold the real one.
      if (!listable_and_not_empty(folder)) continue;
      InstalledItem item{std::move(folder), std::nullopt};
      if (auto it = manifest.installed.find(id); it != manifest.installed.end()) item.acf = it->second;
      items.emplace(id, std::move(item));
    }
  }
  return items;
}

std::optional<InstalledMod> find_installed_item(const InstalledItems& items, std::uint64_t id) {
  auto it = items.find(id);
  if (it == items.end()) return std::nullopt;
  return InstalledMod{id, it->second.folder, it->second.acf && item_outdated(*it->second.acf)};
}

std::vector<WorkshopLibrary> workshop_library_paths(std::span<const fs::path> libraries) {
  std::vector<WorkshopLibrary> out;
  out.reserve(libraries.size());
  for (const auto& library : libraries) {
    const fs::path workshop = workshop_folder(library);
    out.push_back(WorkshopLibrary{library, workshop_content_folder(library), workshop / "downloads",
                                  workshop / "temp", read_library_manifest(library)});
  }
  return out;
}

}  // namespace tarnwick::mods
