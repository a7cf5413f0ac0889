#pragma once
// Installed mods in every state the Mods page tells apart, laid out in a
// fake home built by build_standard_home: good mods, an empty game file, no
// game files, a link to a big folder elsewhere, a mod smaller than Steam
// says, staging areas written 14 s and 15 s ago, a pending download, ids
// Steam lists without a folder or only knows of, a folder Steam doesn't list,
// names from meta.cpp or mod.cpp, and one id in both libraries.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "fake_home/fake_home.hpp"

namespace tarnwick::fake {

namespace mods_fixture {
inline constexpr std::uint64_t kReady = 3100000001;         // "Ready Mod": ready
inline constexpr std::uint64_t kEmptyPbo = 3100000002;      // one empty .PBO
inline constexpr std::uint64_t kNoPbos = 3100000003;        // files, none a .pbo
inline constexpr std::uint64_t kLinked = 3100000004;        // holds a link to `outside_big`
inline constexpr std::uint64_t kIncomplete = 3100000005;    // 3.2 GB of 4.76 GB (sparse)
inline constexpr std::uint64_t kStagingActive = 3100000006; // staged, written 14 s before `now`
inline constexpr std::uint64_t kStagingQuiet = 3100000007;  // staged, written 15 s before `now`
inline constexpr std::uint64_t kManifestOnly = 3100000008;  // installed in the manifest, no folder
inline constexpr std::uint64_t kDetailsOnly = 3100000009;   // only in the details block, no folder
inline constexpr std::uint64_t kBothLibraries = 3100000010; // "Root Copy" in the first library wins
inline constexpr std::uint64_t kPending = 3100000011;       // 10 of 100 bytes downloaded
inline constexpr std::uint64_t kNoRecord = 3100000012;      // a folder the manifest doesn't list
inline constexpr std::uint64_t kNamedByModCpp = 3100000013; // meta.cpp's name is empty

inline constexpr std::uint64_t kOutsideBigBytes = 5'000'000'000;
inline constexpr std::uint64_t kIncompleteBytes = 3'200'000'000;
inline constexpr std::uint64_t kIncompleteExpected = 4'760'000'000;
inline constexpr std::uint64_t kStagedActiveBytes = 2000;
inline constexpr std::uint64_t kStagedQuietBytes = 1500;
}  // namespace mods_fixture

struct ModsFixture {
  fs::path outside_big;  // the folder the link of kLinked leads to
  // The bytes on disk of each mod folder that exists.
  std::uint64_t ready_bytes = 0;
  std::uint64_t linked_bytes = 0;
  std::uint64_t root_copy_bytes = 0;
};

// Writes the fixture into the scene's Steam root (the first library) and its
// second library, whose manifest keeps the scene's own Workshop items
// (`standard`). `now`: seconds since 1970 for the staging areas' times.
ModsFixture add_mods_fixture(const Scene& scene, std::span<const WorkshopItem> standard, std::int64_t now);

// One record of a library's appworkshop_221100.acf.
struct ManifestEntry {
  std::uint64_t id = 0;
  bool installed = true;  // listed under WorkshopItemsInstalled
  bool details = true;    // listed under WorkshopItemDetails
  std::uint64_t size = 0;
  std::uint64_t timeupdated = 1700000000;
  std::string manifest = "5000000000000000001";
  std::optional<std::string> latest_manifest;
  std::optional<std::uint64_t> bytesdownloaded;
  std::optional<std::uint64_t> bytestodownload;
};
void write_workshop_manifest(const fs::path& library, std::span<const ManifestEntry> entries);

}  // namespace tarnwick::fake
