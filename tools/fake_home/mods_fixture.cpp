#include "fake_home/mods_fixture.hpp"

#include <chrono>
#include <stdexcept>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace tarnwick::fake {
namespace {

namespace f = mods_fixture;
constexpr std::string_view kApp = "221100";

fs::path content_of(const fs::path& library) { return library / "steamapps/workshop/content" / kApp; }

void set_time(const fs::path& p, std::int64_t seconds) {
  const auto sys = std::chrono::sys_seconds(std::chrono::seconds(seconds));
  fs::last_write_time(p, std::chrono::file_clock::from_sys(sys));
}

// A mod folder: its name files (when given) and files of the given sizes.
// Answers the bytes written.
std::uint64_t mod_folder(const fs::path& folder, std::optional<std::string_view> meta_name,
                         std::optional<std::string_view> mod_name,
                         std::initializer_list<std::pair<std::string_view, std::uint64_t>> files) {
  std::uint64_t bytes = 0;
  fs::create_directories(folder);
  auto text = [&](const fs::path& p, const std::string& body) {
    write_file(p, body);
    bytes += body.size();
  };
  if (meta_name) text(folder / "meta.cpp", fmt::format("protocol = 1;\nname = \"{}\";\n", *meta_name));
  if (mod_name) text(folder / "mod.cpp", fmt::format("name = \"{}\";\npicture = \"\";\n", *mod_name));
  for (const auto& [name, size] : files) {
    write_sparse_file(folder / name, size);
    bytes += size;
  }
  return bytes;
}

std::string manifest_entry_text(const ManifestEntry& e, bool details_block) {
  std::string out = fmt::format("\t\t\"{}\"\n\t\t{{\n", e.id);
  if (!details_block) {
    out += fmt::format("\t\t\t\"size\"\t\t\"{}\"\n", e.size);
    out += fmt::format("\t\t\t\"timeupdated\"\t\t\"{}\"\n\t\t\t\"manifest\"\t\t\"{}\"\n", e.timeupdated, e.manifest);
  } else {
    out += fmt::format("\t\t\t\"manifest\"\t\t\"{}\"\n\t\t\t\"timeupdated\"\t\t\"{}\"\n", e.manifest, e.timeupdated);
    if (e.latest_manifest) out += fmt::format("\t\t\t\"latest_manifest\"\t\t\"{}\"\n", *e.latest_manifest);
    if (e.bytesdownloaded) out += fmt::format("\t\t\t\"BytesDownloaded\"\t\t\"{}\"\n", *e.bytesdownloaded);
    if (e.bytestodownload) out += fmt::format("\t\t\t\"BytesToDownload\"\t\t\"{}\"\n", *e.bytestodownload);
  }
  return out + "\t\t}\n";
}

}  // namespace

void write_workshop_manifest(const fs::path& library, std::span<const ManifestEntry> entries) {
  std::string installed, details;
  for (const auto& e : entries) {
    if (e.installed) installed += manifest_entry_text(e, false);
    if (e.details) details += manifest_entry_text(e, true);
  }
  write_file(library / "steamapps/workshop" / fmt::format("appworkshop_{}.acf", kApp),
             fmt::format("\"AppWorkshop\"\n{{\n\t\"appid\"\t\t\"{}\"\n"
                         "\t\"WorkshopItemsInstalled\"\n\t{{\n{}\t}}\n"
                         "\t\"WorkshopItemDetails\"\n\t{{\n{}\t}}\n}}\n",
                         kApp, installed, details));
}

ModsFixture add_mods_fixture(const Scene& scene, std::span<const WorkshopItem> standard, std::int64_t now) {
  ModsFixture out;
  const fs::path lib = scene.library;
  const fs::path content = content_of(lib);
  std::vector<ManifestEntry> records;
  for (const auto& it : standard) {
    if (!it.in_manifest) continue;
    records.push_back({.id = it.id, .size = 1024, .timeupdated = it.timeupdated, .manifest = it.manifest,
                       .latest_manifest = it.latest_manifest});
  }
  auto record = [&](std::uint64_t id, std::uint64_t size) { records.push_back({.id = id, .size = size}); };

  out.ready_bytes = mod_folder(content / std::to_string(f::kReady), "Ready Mod", "Ready Mod",
                               {{"addons/ready_a.pbo", 4000}, {"addons/ready_b.pbo", 6000}, {"keys/ready.bikey", 300}});
  record(f::kReady, out.ready_bytes);

  record(f::kEmptyPbo, mod_folder(content / std::to_string(f::kEmptyPbo), "Empty Pbo", std::nullopt,
                                  {{"addons/data.PBO", 0}, {"addons/data.pbo.bisign", 100}}));
  record(f::kNoPbos, mod_folder(content / std::to_string(f::kNoPbos), "No Pbos", std::nullopt,
                                {{"readme.txt", 500}, {"keys/x.bikey", 200}}));

  out.outside_big = scene.home / "outside-big";
  write_sparse_file(out.outside_big / "huge.bin", f::kOutsideBigBytes);
  out.linked_bytes =
      mod_folder(content / std::to_string(f::kLinked), "Linked Mod", std::nullopt, {{"addons/linked.pbo", 3000}});
  fs::create_directory_symlink(out.outside_big, content / std::to_string(f::kLinked) / "big");
  record(f::kLinked, out.linked_bytes);

  mod_folder(content / std::to_string(f::kIncomplete), std::nullopt, std::nullopt,
             {{"addons/huge.pbo", f::kIncompleteBytes}});
  record(f::kIncomplete, f::kIncompleteExpected);

  // Staging: a folder in downloads (written at the given age) and Steam's
  // state file; the quiet one stages in temp.
  const fs::path workshop = lib / "steamapps/workshop";
  auto staged = [&](std::uint64_t id, const fs::path& area, std::uint64_t bytes, std::int64_t age) {
    const std::uint64_t size = mod_folder(content / std::to_string(id), "Staged", std::nullopt, {{"addons/s.pbo", 1000}});
    record(id, size);
    const fs::path part = area / kApp / std::to_string(id) / "addons/s.pbo";
    write_sparse_file(part, bytes);
    set_time(part, now - age);
    const fs::path state = workshop / "downloads" / fmt::format("state_{}_{}_{}.patch", kApp, kApp, id);
    write_file(state, "patch");
    set_time(state, now - age);
  };
  staged(f::kStagingActive, workshop / "downloads", f::kStagedActiveBytes, 14);
  staged(f::kStagingQuiet, workshop / "temp", f::kStagedQuietBytes, 15);

  record(f::kManifestOnly, 5000);
  records.push_back({.id = f::kDetailsOnly, .installed = false});

  mod_folder(content / std::to_string(f::kBothLibraries), "Library Copy", std::nullopt, {{"addons/copy.pbo", 2000}});
  record(f::kBothLibraries, 2000);

  const std::uint64_t pending = mod_folder(content / std::to_string(f::kPending), "Pending", std::nullopt,
                                           {{"addons/p.pbo", 700}});
  records.push_back({.id = f::kPending, .size = pending, .bytesdownloaded = 10, .bytestodownload = 100});

  mod_folder(content / std::to_string(f::kNoRecord), "No Record", std::nullopt, {{"addons/n.pbo", 900}});

  const fs::path named = content / std::to_string(f::kNamedByModCpp);
  record(f::kNamedByModCpp, mod_folder(named, std::nullopt, "From Mod Cpp", {{"addons/m.pbo", 800}}));
  write_file(named / "meta.cpp", "protocol = 1;\nname = \"\";\n");
  records.back().size += std::string_view("protocol = 1;\nname = \"\";\n").size();

  write_workshop_manifest(lib, records);

  // The Steam root, first of the libraries, holds its own copy of one mod.
  out.root_copy_bytes = mod_folder(content_of(scene.steam_root) / std::to_string(f::kBothLibraries), "Root Copy",
                                   std::nullopt, {{"addons/copy.pbo", 1000}});
  const ManifestEntry root[] = {{.id = f::kBothLibraries, .size = out.root_copy_bytes}};
  write_workshop_manifest(scene.steam_root, root);
  return out;
}

}  // namespace tarnwick::fake
