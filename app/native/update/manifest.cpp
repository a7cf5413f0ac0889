/*
 * Turns the manifest's JSON into a Release, or into a message about the first thing found wrong.
 * The checks go from the outside in: the document, its own texts, the form of the version, then
 * the entry of the one platform asked for. Entries of other platforms are not examined.
 */
#include "update/manifest.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "update/version.hpp"

namespace tarnwick::update {
namespace {

// A null counts as absent: "notes": null gives an empty text, "version": null an error.
std::expected<std::string, std::string> text_field(const nlohmann::json& object, std::string_view key,
                                                   bool required) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    if (required) return std::unexpected(fmt::format("the update manifest has no \"{}\"", key));
    return std::string();
  }
  if (!it->is_string()) return std::unexpected(fmt::format("the update manifest's \"{}\" is not text", key));
  return it->get<std::string>();
}

}  // namespace

std::expected<Release, std::string> parse_manifest(std::string_view json, std::string_view platform) {
  // The last argument turns exceptions off; malformed JSON comes back as a discarded value
  // instead.
  auto doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::unexpected(std::string("the update manifest is not a JSON object"));
  Release r;
  for (auto [key, out, required] : {std::tuple{"version", &r.version, true}, std::tuple{"notes", &r.notes, false},
                                    std::tuple{"pub_date", &r.pub_date, false}}) {
    auto v = text_field(doc, key, required);
    if (!v) return std::unexpected(v.error());
    *out = std::move(*v);
  }
  if (!parse_semver(r.version))
    return std::unexpected(fmt::format("the update manifest's version is not a semantic version: {}", r.version));
  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object())
    return std::unexpected(std::string("the update manifest has no \"platforms\""));
  auto entry = platforms->find(platform);
  if (entry == platforms->end() || !entry->is_object())
    return std::unexpected(fmt::format("the update has no build for {}", platform));
  for (auto [key, out] : {std::pair{"url", &r.url}, std::pair{"signature", &r.signature}}) {
    auto v = text_field(*entry, key, true);
    // Adds the platform because text_field names only the key, as in: the update manifest has no
    // "url" (for linux-x86_64).
    if (!v) return std::unexpected(fmt::format("{} (for {})", v.error(), platform));
    *out = std::move(*v);
  }
  return r;
}

}  // namespace tarnwick::update
