#include "mods/workshop_manifest.hpp"

#include <vector>

#include "steam/plain_text.hpp"
#include "steam/vdf.hpp"

namespace tarnwick::mods {
namespace {

using Children = std::vector<VdfEntry>;

const VdfEntry* first_child(const Children& children, std::string_view key) {
  for (const auto& c : children)
    if (ascii_iequals(c.key, key)) return &c;
  return nullptr;
}

// The first child with the key decides, even when it is an object.
std::optional<std::uint64_t> number_of(const Children& children, std::string_view key) {
  const VdfEntry* e = first_child(children, key);
  if (!e || e->is_object) return std::nullopt;
  return workshop_id_of_key(e->text);
}

std::optional<std::string> text_of(const Children& children, std::string_view key) {
  const VdfEntry* e = first_child(children, key);
  if (!e || e->is_object) return std::nullopt;
  return e->text;
}

// Steam writes "0" for a manifest id it does not know.
bool usable_manifest(std::string_view m) { return !m.empty() && m != "0"; }

void read_installed(const VdfEntry& block, WorkshopManifest& out) {
  for (const auto& child : block.children) {
    auto id = workshop_id_of_key(child.key);
    if (!id) continue;
    AcfItem item;
    if (child.is_object) {
      item.size = number_of(child.children, "size").value_or(0);
      item.timeupdated = number_of(child.children, "timeupdated").value_or(0);
      item.manifest = text_of(child.children, "manifest").value_or("");
    }
    out.installed.insert_or_assign(*id, std::move(item));
  }
}

void read_details(const VdfEntry& block, WorkshopManifest& out) {
  static const Children kNone;
  for (const auto& child : block.children) {
    auto id = workshop_id_of_key(child.key);
    if (!id) continue;
    const Children& keys = child.is_object ? child.children : kNone;
    AcfItem* target = nullptr;
    if (auto it = out.installed.find(*id); it != out.installed.end()) {
      target = &it->second;
    } else {
      auto [at, created] = out.details_only.try_emplace(*id);
      if (created) {
        at->second.manifest = text_of(keys, "manifest").value_or("");
        at->second.timeupdated = number_of(keys, "timeupdated").value_or(0);
      }
      target = &at->second;
    }
    target->latest_manifest = text_of(keys, "latest_manifest");
    target->latest_timeupdated = number_of(keys, "latest_timeupdated");
    target->bytesdownloaded = number_of(keys, "bytesdownloaded");
    target->bytestodownload = number_of(keys, "bytestodownload");
  }
}

}  // namespace

std::optional<std::uint64_t> workshop_id_of_key(std::string_view key) {
  if (key.starts_with('+')) key.remove_prefix(1);
  return parse_u64(key);
}

WorkshopManifest parse_appworkshop_acf(std::string_view text) {
  WorkshopManifest out;
  VdfCursor cursor{text};
  const Children top = parse_vdf(cursor, 0);
  const VdfEntry* root = first_child(top, "appworkshop");
  if (!root || !root->is_object) return out;
  if (const VdfEntry* b = first_child(root->children, "WorkshopItemsInstalled"); b && b->is_object)
    read_installed(*b, out);
  if (const VdfEntry* b = first_child(root->children, "WorkshopItemDetails"); b && b->is_object)
    read_details(*b, out);
  return out;
}

bool item_outdated(const AcfItem& item) {
  if (item.latest_manifest && usable_manifest(*item.latest_manifest) && usable_manifest(item.manifest))
    return *item.latest_manifest != item.manifest;
  return item.latest_timeupdated && item.timeupdated < *item.latest_timeupdated;
}

}  // namespace tarnwick::mods
